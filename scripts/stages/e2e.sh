#!/usr/bin/env bash
# End-to-end tests: dbtap's real window and program in front of a real
# Firebird 3 server, driven by isql-fb and node-firebird (tests/e2e). The
# server is a private instance made for this run (scripts/private-firebird.sh),
# in namespaces of its own with dbtap and the clients. The machine's own
# Firebird is neither used nor changed, and the stage checks it: the files
# under /etc/firebird and /var/lib/firebird, and the Firebird processes that
# run on the machine, are the same after the run as before, so none of the
# run's is left either. Every test must run: one that cannot fails.
set -euo pipefail
cd "$(dirname "$0")/../.."

scripts/deps.sh build test e2e
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "e2e.sh: installing nodejs and npm"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
fi
scripts/node-modules.sh tests/e2e/node

scripts/build.sh build

# What belongs to the machine's own Firebird: its files' checksums, and its
# running servers and guardians.
machine_firebird() {
  find /etc/firebird /var/lib/firebird -type f -exec sha256sum {} + 2>/dev/null | sort -k 2
  ps -C firebird,fbguard -o pid=,user=,args= || true
}
before=$(machine_firebird)

status=0
# The tests use the fixed ports 3050 and 3051: one at a time. The encrypted
# wire's test runs beside a server of its own that requires encryption, every
# other test beside one whose wire is readable.
encrypted='IsqlSession\.OnAnEncryptedWire'
e2e_tests() {
  scripts/private-firebird.sh env DBTAP_E2E_REQUIRED=1 QT_QPA_PLATFORM=offscreen \
    scripts/run-tests.sh e2e build --timeout 300 "$@"
}
e2e_tests -E "$encrypted" || status=$?
DBTAP_FB_WIRECRYPT=Required e2e_tests -R "$encrypted" || status=$?

after=$(machine_firebird)
if [[ $after != "$before" ]]; then
  echo "e2e.sh: the machine's own Firebird changed during the run (- before, + after):"
  diff <(echo "$before") <(echo "$after") || true
  status=1
else
  echo "e2e.sh: the machine's own Firebird is as it was ($(grep -c . <<<"$before") files and processes checked)"
fi
exit "$status"
