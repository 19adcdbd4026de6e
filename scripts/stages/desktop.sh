#!/usr/bin/env bash
# The window on a desktop, as a person meets it: the Linux program and the
# 64-bit dbtap.exe under Wine, started again and again (some starts while the
# machine is kept busy) under the openbox, fluxbox and icewm window managers
# on a private X server, checked for their place and size and worked with
# real keys and the clipboard (tests/desktop). Uses the builds of the unit and
# windows stages, building what is missing.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/deps.sh build test windows desktop
scripts/build.sh build
DBTAP_BUILD_JOBS=${DBTAP_BUILD_JOBS:-2} scripts/build-windows.sh win64
tests/desktop/desktop.sh build build-win64
