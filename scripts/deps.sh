#!/usr/bin/env bash
# Installs, with apt-get, whatever of the named package groups is missing.
# A second run finds everything present and returns at once.
#   scripts/deps.sh program        what building the program alone needs
#                                  (dpkg-dev: Debian's hardening flags)
#   scripts/deps.sh build          the program's, and the compilers and
#                                  libraries of the tests, fuzz targets and
#                                  benchmarks
#   scripts/deps.sh test           tools the tests use beside the build
#   scripts/deps.sh bench          the relays the benchmarks compare dbtap with
#   scripts/deps.sh e2e            Firebird 3 server and tools for the private
#                                  test server (node and npm: scripts/stages/e2e.sh)
#   scripts/deps.sh package        building and checking the Debian package
#                                  (lintian; hardening-check from devscripts)
#   scripts/deps.sh windows        the Windows cross build, its installers (wixl,
#                                  msitools) and running it under Wine
#   scripts/deps.sh desktop        the window managers and X tools of the desktop
#                                  check (tests/desktop)
set -euo pipefail

declare -A groups=(
  [program]="cmake ninja-build g++ pkg-config qt6-base-dev libxcb1-dev libasio-dev dpkg-dev"
  [test]="socat procps iproute2 util-linux python3"
  [bench]="socat haproxy"
  [e2e]="firebird3.0-server firebird3.0-utils xvfb xdotool xclip"
  [package]="file desktop-file-utils appstream lintian devscripts"
  [windows]="cmake ninja-build libasio-dev googletest g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine64 fonts-wine xvfb xdotool xclip x11-utils imagemagick file zip unzip wixl msitools"
  [desktop]="xvfb xdotool xclip x11-utils imagemagick openbox fluxbox icewm python3"
)
groups[build]="${groups[program]} clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev"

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
  apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
  ((EUID == 0)) || apt=(sudo "${apt[@]}")  # an ordinary user is asked for a password
  "${apt[@]}" update -qq
  "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
