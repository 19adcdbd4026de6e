#!/usr/bin/env bash
# Fails unless ctest in a build folder lists at least one test of every named
# test program, so that a program dropped from the build, or one whose tests
# were not found, fails the run instead of shrinking it. A program run through
# an emulator (Wine) counts by its own name, without ".exe".
#   scripts/expect-tests.sh BUILD PROGRAM...
set -euo pipefail
build=${1:?usage: $0 BUILD PROGRAM...}
shift
listed=$(ctest --test-dir "$build" -N -V | sed -n 's|^[0-9]*: Test command: ||p' |
  awk '{ for (i = 1; i <= NF && i <= 2; ++i) print $i }' | xargs -r -n1 basename -- |
  sed 's/\.exe$//' | sort -u)
missing=0
for program in "$@"; do
  if ! grep -qxF "$program" <<<"$listed"; then
    echo "expect-tests.sh: ctest in $build lists no test of $program"
    missing=1
  fi
done
exit "$missing"
