#!/usr/bin/env bash
# The main build and every ctest test in it but the end-to-end ones; every
# expected test program must have its tests listed.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/build.sh build
scripts/expect-tests.sh build blocks_tests trace_tests relay_tests app_core_tests app_log_tests app_form_tests process_tests \
  fuzz_seed_tests stages-test.sh node-modules-test.sh
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j 2 --timeout 300 -LE e2e
