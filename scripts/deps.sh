#!/usr/bin/env bash
# Installs, with apt-get, whatever of the named package groups is missing.
# A second run finds everything present and returns at once.
#   scripts/deps.sh build          compilers, Qt, Asio, test and bench libraries
#   scripts/deps.sh test           tools the tests use beside the build
#   scripts/deps.sh windows        the Windows cross build and running it under Wine
set -euo pipefail

declare -A groups=(
  [build]="cmake ninja-build g++ clang libclang-rt-14-dev qt6-base-dev libasio-dev libgtest-dev libgmock-dev libbenchmark-dev"
  [test]="socat procps iproute2"
  [windows]="cmake ninja-build libasio-dev googletest g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine64 fonts-wine xvfb xdotool xclip x11-utils imagemagick file zip"
)

wanted=()
for group in "$@"; do
  [[ -n "${groups[$group]:-}" ]] || { echo "deps.sh: unknown group '$group'" >&2; exit 2; }
  wanted+=(${groups[$group]})
done

missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

if ((${#missing[@]})); then
  echo "deps.sh: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
