#!/usr/bin/env bash
# The main build and the tests of its unit run (tests/runs.txt: all but the
# end-to-end ones).
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/build.sh build
QT_QPA_PLATFORM=offscreen scripts/run-tests.sh unit build -j 2 --timeout 300
