#!/usr/bin/env bash
# The Windows builds: both architectures cross-built with mingw-w64, the
# 64-bit unit tests run under Wine, the 32-bit program checked to be a 32-bit
# Windows GUI program (32-bit programs cannot run on this machine).
set -euo pipefail
cd "$(dirname "$0")/../.."
DBTAP_BUILD_JOBS=${DBTAP_BUILD_JOBS:-2} scripts/build-windows.sh win32 win64
source scripts/wine-env.sh

# Every test program must be there: a missing one fails the stage.
expected=(blocks_tests trace_tests relay_tests)
listed=$(ctest --test-dir build-win64 -N)
for test in "${expected[@]}"; do
  grep -qw "$test" <<<"$listed" || { echo "windows: test program $test is missing" >&2; exit 1; }
done
"$WINE" wineboot --init >/dev/null 2>&1
ctest --test-dir build-win64 --output-on-failure -j 2
