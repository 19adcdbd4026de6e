#!/usr/bin/env bash
# The Windows builds: both architectures cross-built with mingw-w64, the
# 64-bit unit tests run under Wine, the 32-bit program checked to be a 32-bit
# Windows GUI program that may use more than 2 GiB (32-bit programs cannot run
# on this machine), and both programs' version information read back.
set -euo pipefail
cd "$(dirname "$0")/../.."
DBTAP_BUILD_JOBS=${DBTAP_BUILD_JOBS:-2} scripts/build-windows.sh win32 win64
source scripts/wine-env.sh

# Every test program must be there: a missing one fails the stage.
source scripts/test-programs.sh
scripts/expect-tests.sh build-win64 "${windows_test_programs[@]}"
ctest --no-tests=error --test-dir build-win64 --output-on-failure -j 2

# The window's tests once more under a Cyrillic system code page
# (Windows-1251): the log shows protocol bytes in the system's code page, not
# a fixed one. Wine takes the code page from the locale's name.
LC_ALL=ru_RU.UTF-8 DBTAP_ANSI_CODE_PAGE=1251 \
  ctest --no-tests=error --test-dir build-win64 --output-on-failure -R '^app_win32_tests$'

# The program of each architecture, and its zip.
check_program() {  # DIR EXPECTED-FILE-TYPE
  local type
  type=$(file -b "$1/app/dbtap.exe")
  [[ $type == "$2"* ]] || { echo "windows: $1/app/dbtap.exe is '$type'" >&2; exit 1; }
}
check_program build-win32 "PE32 executable (GUI) Intel 80386"
check_program build-win64 "PE32+ executable (GUI) x86-64"
[[ $(i686-w64-mingw32-objdump -p build-win32/app/dbtap.exe) == *"large address aware"* ]] ||
  { echo "windows: build-win32/app/dbtap.exe is not large-address-aware" >&2; exit 1; }

# Each program's version information, as Explorer's Details tab reads it: the
# project's version, the product name, a description, the copyright and
# licence of LICENSE.
version=$(sed -n 's/^project(dbtap VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
check_version() {  # DIR
  local info line
  info=$("$WINE" build-win64/tests/windows/read_version.exe "$1/app/dbtap.exe" | tr -d '\r') ||
    { echo "windows: $1/app/dbtap.exe carries no version information" >&2; exit 1; }
  for line in "fixed: $version.0" "ProductName: dbtap" "FileVersion: $version" \
    "ProductVersion: $version" "LegalCopyright: $(grep -m1 '^Copyright ' LICENSE) ($(head -1 LICENSE))" \
    "OriginalFilename: dbtap.exe"; do
    grep -qxF "$line" <<<"$info" ||
      { echo "windows: $1/app/dbtap.exe: no '$line' in its version information" >&2; exit 1; }
  done
  grep -q '^FileDescription: .' <<<"$info" ||
    { echo "windows: $1/app/dbtap.exe has no file description" >&2; exit 1; }
}
check_version build-win32
check_version build-win64
for arch in win32 win64; do
  (cd "build-$arch" && cpack >/dev/null)
  zip=build-$arch/dbtap-$version-$arch.zip
  [[ $(unzip -Z1 "$zip" | sort | tr '\n' ' ') == "README.txt dbtap.exe " ]] ||
    { echo "windows: $zip does not hold dbtap.exe and README.txt" >&2; exit 1; }
done

# The 64-bit program end to end, under Wine on a private X server.
tests/windows/e2e.sh build-win64
