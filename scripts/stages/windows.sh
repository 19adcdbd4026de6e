#!/usr/bin/env bash
# The Windows builds: both architectures cross-built with mingw-w64, the
# 64-bit unit tests run under Wine, the 32-bit program checked to be a 32-bit
# Windows GUI program that may use more than 2 GiB (32-bit programs cannot run
# on this machine), both programs' hardening and version information checked,
# both zips and installers checked, and the 64-bit program and installer run
# under Wine.
set -euo pipefail
cd "$(dirname "$0")/../.."
DBTAP_BUILD_JOBS=${DBTAP_BUILD_JOBS:-2} scripts/build-windows.sh win32 win64
source scripts/wine-env.sh

scripts/run-tests.sh windows build-win64 -j 2

# The window's tests once more under a Cyrillic system code page
# (Windows-1251): the log shows protocol bytes in the system's code page, not
# a fixed one. Wine takes the code page from the locale's name.
LC_ALL=ru_RU.UTF-8 DBTAP_ANSI_CODE_PAGE=1251 scripts/run-tests.sh windows-1251 build-win64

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

# Each program's hardening: ASLR (high-entropy on 64-bit Windows) and DEP in
# its header, no DLL of the compiler's (the stack protector's libssp is linked
# in), and the stack protector's check called from its code.
check_hardening() {  # DIR TRIPLE [HEADER-FLAG...]
  local program=$1/app/dbtap.exe objdump=$2-objdump headers flag calls
  shift 2
  headers=$("$objdump" -p "$program")
  for flag in DYNAMIC_BASE NX_COMPAT "$@"; do
    grep -qw "$flag" <<<"$headers" || { echo "windows: $program lacks $flag" >&2; exit 1; }
  done
  ! grep -i 'DLL Name: lib' <<<"$headers" || { echo "windows: $program needs a DLL of the compiler's" >&2; exit 1; }
  calls=$("$objdump" -d "$program" | grep -c 'call .*<_*_stack_chk_fail>') || true
  ((calls > 0)) || { echo "windows: $program has no stack protector" >&2; exit 1; }
  echo "windows: $program: $(grep -o 'DllCharacteristics.*' <<<"$headers")" \
    "($(grep -ow "DYNAMIC_BASE\|NX_COMPAT\|HIGH_ENTROPY_VA" <<<"$headers" | paste -sd ' ')), $calls stack checks"
}
check_hardening build-win32 i686-w64-mingw32
check_hardening build-win64 x86_64-w64-mingw32 HIGH_ENTROPY_VA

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
  publisher=$(sed -n 's/^CompanyName: //p' <<<"$info")
  [[ -n $publisher ]] || { echo "windows: $1/app/dbtap.exe names no publisher (CompanyName)" >&2; exit 1; }
}
check_version build-win32
check_version build-win64

# Each installer (beside the zip): for the current user, without elevation
# (no ALLUSERS; the summary's word count says no elevated rights are needed),
# for its architecture, with the program's version and publisher.
check_installer() {  # ARCH TEMPLATE-PLATFORM
  local msi=build-$1/dbtap-$version-$1.msi properties line words
  properties=$(msiinfo export "$msi" Property | tr -d '\r')
  for line in "ProductName	dbtap" "ProductVersion	$version" "Manufacturer	$publisher" \
    "ARPPRODUCTICON	dbtap.ico"; do
    grep -qxF "$line" <<<"$properties" || { echo "windows: $msi: no '$line' in its properties" >&2; exit 1; }
  done
  ! grep -q '^ALLUSERS' <<<"$properties" || { echo "windows: $msi installs for all users" >&2; exit 1; }
  words=$(msiinfo suminfo "$msi" | sed -n 's/^Source: \([0-9]*\).*/\1/p')
  ((words & 8)) || { echo "windows: $msi asks for elevated rights" >&2; exit 1; }
  msiinfo suminfo "$msi" | grep -qxF "Template: $2;1033" ||
    { echo "windows: $msi is not for $2" >&2; exit 1; }
  [[ $(msiinfo export "$msi" File | tr -d '\r' | tail -n +4 | cut -f3 | sort | tr '\n' ' ') == "README.txt dbtap.exe " ]] ||
    { echo "windows: $msi does not hold dbtap.exe and README.txt" >&2; exit 1; }
}
for arch in win32 win64; do
  (cd "build-$arch" && cpack >/dev/null)
  zip=build-$arch/dbtap-$version-$arch.zip
  [[ $(unzip -Z1 "$zip" | sort | tr '\n' ' ') == "README.txt dbtap.exe " ]] ||
    { echo "windows: $zip does not hold dbtap.exe and README.txt" >&2; exit 1; }
done
check_installer win32 Intel
check_installer win64 x64

# The 64-bit program end to end, and its installer (with the next version's,
# to upgrade), under Wine on a private X server.
tests/windows/e2e.sh build-win64
cmake --build build-win64 --target dbtap_msi_next >/dev/null
tests/windows/msi.sh "build-win64/dbtap-$version-win64.msi" build-win64/dbtap-next-win64.msi "$publisher"
