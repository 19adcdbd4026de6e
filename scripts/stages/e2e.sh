#!/usr/bin/env bash
# End-to-end tests: dbtap's real window in front of a real Firebird 3 server
# on 127.0.0.1:3050, driven by isql-fb and node-firebird (tests/e2e). Starts
# the server when it is not running yet and then stops it again, also when a
# test fails; a server that was already running is left alone.
set -euo pipefail
cd "$(dirname "$0")/../.."

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "e2e.sh: installing nodejs and npm"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
fi
(cd tests/e2e/node && npm ci --no-audit --no-fund --loglevel=error >/dev/null)

scripts/build.sh build

if ! scripts/firebird.sh running; then
  trap 'scripts/firebird.sh stop' EXIT
  scripts/firebird.sh start
fi
DBTAP_FB_PASSWORD=$(scripts/firebird.sh password)
export DBTAP_FB_PASSWORD

# The tests use the fixed ports 3050 and 3051: one at a time.
QT_QPA_PLATFORM=offscreen ctest --test-dir build -L e2e --output-on-failure --timeout 300
