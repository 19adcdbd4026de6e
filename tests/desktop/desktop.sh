#!/usr/bin/env bash
# dbtap's window on a desktop with a window manager (desktop.py), both
# programs: build/app/dbtap and build-win64/app/dbtap.exe under Wine, on the
# private X server of scripts/wine-env.sh, in a network namespace of its own
# (the programs bind 3051, the test's server 3050).
#   tests/desktop/desktop.sh BUILD_DIR WIN64_BUILD_DIR     (the desktop stage)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
win64=$(cd "$2" && pwd)
if [[ ${DBTAP_DESKTOP_NAMESPACE:-} != 1 ]]; then
  exec unshare -n env DBTAP_DESKTOP_NAMESPACE=1 "$0" "$@"
fi
ip link set lo up
source "$here/../../scripts/wine-env.sh"
# Here a window manager frames Wine's windows, as on a Linux desktop.
"$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d Y /f >/dev/null 2>&1
export WINE

QT_QPA_PLATFORM=xcb python3 "$here/desktop.py" linux "$build/app/dbtap"
python3 "$here/desktop.py" wine "$win64/app/dbtap.exe" "$win64/tests/windows/read_window.exe"
