#!/usr/bin/env bash
# Takes docs/screenshot-windows.png: the 64-bit dbtap.exe under Wine tracing
# the session of docs/screenshot-session.py, in a network namespace of its own.
#   docs/screenshot-windows.sh          (after scripts/build-windows.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ${DBTAP_SHOT_NAMESPACE:-} != 1 ]]; then
  exec unshare -n env DBTAP_SHOT_NAMESPACE=1 "$0" "$@"
fi
ip link set lo up
source scripts/wine-env.sh
# Wine draws caption buttons and scroll bar arrows with its Marlett font
# (Debian's fonts-wine). Debian's Wine 8 never opens /usr/share/wine/fonts,
# where fonts-wine puts its fonts (it names that folder "<data dir>\../fonts\",
# a path that leads nowhere), so without this the letters "0 1 r" stand for
# the buttons. Wine's font path setting names the folder.
wine_fonts=/usr/share/wine/fonts
[[ -f $wine_fonts/marlett.ttf ]] || { echo "screenshot: no $wine_fonts/marlett.ttf (fonts-wine)" >&2; exit 1; }
"$WINE" reg add 'HKCU\Software\Wine\Fonts' /v Path /d "Z:${wine_fonts//\//\\}" /f >/dev/null 2>&1
"$WINE" build-win64/app/dbtap.exe &
dbtap=$!
for ((i = 0; i < 100; i++)); do ss -ltn | grep -q ':3051 ' && break; sleep 0.1; done
python3 docs/screenshot-session.py
sleep 1
form=$(xdotool search --onlyvisible --name '^MainForm$' | head -1)
import -window "$form" docs/screenshot-windows.png
kill "$dbtap"
