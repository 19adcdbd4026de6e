#!/usr/bin/env bash
# Configures and builds one variant into its own folder.
#   scripts/build.sh [DIR] [extra cmake arguments...]     default DIR: build
# The arguments are applied to a folder configured before too, so that a
# setting added since (the release build's hardening, say) is never missed.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
if [[ ! -f "$dir/build.ninja" || $# -gt 0 ]]; then
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
fi
cmake --build "$dir" -j "$(nproc)"
