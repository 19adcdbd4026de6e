#!/usr/bin/env bash
# The main build and every ctest test in it.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/build.sh build
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j 2 --timeout 300 -LE e2e
