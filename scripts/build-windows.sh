#!/usr/bin/env bash
# Cross-builds dbtap for Windows with mingw-w64 (posix threads, static):
#   build-win32/  i686, the program only
#   build-win64/  x86-64, the program and the unit tests (run under Wine)
# each with the program at app/dbtap.exe. A second run rebuilds only what changed.
#   scripts/build-windows.sh [win32|win64]...      default: both
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh windows

configure() {  # DIR TOOLCHAIN [cmake arguments...]
  local dir=$1 toolchain=$2
  shift 2
  [[ -f "$dir/build.ninja" ]] && return
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$toolchain.cmake" "$@" >/dev/null
}

jobs=${DBTAP_BUILD_JOBS:-$(nproc)}
archs=("$@")
((${#archs[@]})) || archs=(win32 win64)
for arch in "${archs[@]}"; do
  case $arch in
    win32) configure build-win32 mingw-i686 -DDBTAP_BUILD_TESTS=OFF ;;
    win64) configure build-win64 mingw-x86_64 -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/lib/wine/wine64 ;;
    *) echo "build-windows.sh: unknown architecture '$arch'" >&2; exit 2 ;;
  esac
  cmake --build "build-$arch" -j "$jobs"
done
