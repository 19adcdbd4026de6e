#!/usr/bin/env bash
# The main build and every ctest test in it but the end-to-end ones; every
# expected test program must have its tests listed.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/test-programs.sh
scripts/build.sh build
scripts/expect-tests.sh build "${host_test_programs[@]}"
QT_QPA_PLATFORM=offscreen ctest --no-tests=error --test-dir build --output-on-failure -j 2 \
  --timeout 300 -LE e2e
