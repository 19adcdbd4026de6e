#!/usr/bin/env bash
# Builds the program alone (release with Debian's hardening flags, in
# build-release, without the tests and benchmarks or their libraries) and
# starts it: it listens on 3051 and relays to 127.0.0.1:3050. Its window needs
# a graphical session.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh program
dir=build-release
scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DDBTAP_BUILD_TESTS=OFF -DDBTAP_BUILD_BENCH=OFF \
  -DDBTAP_DEBIAN_FLAGS=ON
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && -z ${QT_QPA_PLATFORM:-} ]]; then
  echo "run.sh: dbtap is built ($dir/app/dbtap), but there is no display to open its window on:"
  echo "run.sh: neither DISPLAY nor WAYLAND_DISPLAY is set. Run this from a terminal of your"
  echo "run.sh: desktop session (or set QT_QPA_PLATFORM=offscreen to run it without a window)."
  exit 1
fi
exec "$dir/app/dbtap" "$@"
