#!/usr/bin/env bash
# The Windows builds: both architectures cross-built with mingw-w64, the
# 64-bit unit tests run under Wine, the 32-bit program checked to be a 32-bit
# Windows GUI program (32-bit programs cannot run on this machine).
set -euo pipefail
cd "$(dirname "$0")/../.."
DBTAP_BUILD_JOBS=${DBTAP_BUILD_JOBS:-2} scripts/build-windows.sh win32 win64
source scripts/wine-env.sh

# Every test program must be there: a missing one fails the stage.
source scripts/test-programs.sh
scripts/expect-tests.sh build-win64 "${windows_test_programs[@]}"
ctest --no-tests=error --test-dir build-win64 --output-on-failure -j 2

# The program of each architecture, and its zip.
check_program() {  # DIR EXPECTED-FILE-TYPE
  local type
  type=$(file -b "$1/app/dbtap.exe")
  [[ $type == "$2"* ]] || { echo "windows: $1/app/dbtap.exe is '$type'" >&2; exit 1; }
}
check_program build-win32 "PE32 executable (GUI) Intel 80386"
check_program build-win64 "PE32+ executable (GUI) x86-64"
version=$(sed -n 's/^project(dbtap VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
for arch in win32 win64; do
  (cd "build-$arch" && cpack >/dev/null)
  zip=build-$arch/dbtap-$version-$arch.zip
  [[ $(unzip -Z1 "$zip" | sort | tr '\n' ' ') == "README.txt dbtap.exe " ]] ||
    { echo "windows: $zip does not hold dbtap.exe and README.txt" >&2; exit 1; }
done

# The 64-bit program end to end, under Wine on a private X server.
tests/windows/e2e.sh build-win64
