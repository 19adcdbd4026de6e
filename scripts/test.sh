#!/usr/bin/env bash
# Builds dbtap and runs every test: unit and loopback tests (ctest), the
# bounded fuzz run, the sanitizer builds, the end-to-end tests against a
# private Firebird server, the Debian package check, the Windows builds
# with their tests under Wine, and both windows on a desktop with a window
# manager: the stages of tests/runs.txt, in order. Exits non-zero when
# anything fails, a missing stage included. The tests need root (namespaces
# of their own): run by an ordinary user, the script runs itself again
# through sudo.
set -uo pipefail
cd "$(dirname "$0")/.."
if ((EUID != 0)); then
  command -v sudo >/dev/null || { echo "test.sh: run it as root (there is no sudo here)" >&2; exit 1; }
  exec sudo "$PWD/scripts/test.sh" "$@"
fi
scripts/deps.sh build test || exit 1

passed=0
failed=0
# A stage whose script is missing, or a script that is no stage, fails the run.
if ! stages=$(scripts/run-tests.sh stages); then
  failed=$((failed + 1))
  echo "=== tests/runs.txt does not hold (above)"
fi
for stage in $stages; do
  script=scripts/stages/$stage.sh
  [[ -x $script ]] || continue
  echo "=== stage $stage"
  start=$SECONDS
  if "$script"; then
    passed=$((passed + 1))
    echo "=== stage $stage passed in $((SECONDS - start)) s"
  else
    failed=$((failed + 1))
    echo "=== stage $stage FAILED after $((SECONDS - start)) s"
  fi
done
echo "stages: $passed passed, $failed failed"
((failed == 0))
