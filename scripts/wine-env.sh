# Sourced by the Windows stage, its end-to-end check and the Windows
# benchmarks: a throwaway Wine prefix for 64-bit programs on a private X
# server, both removed (the prefix's wineserver ended) when the script exits.
# Mono and Gecko are not wanted, so creating the prefix asks nothing; no window
# manager runs, so Wine draws the window frames itself, as Windows does.
WINE=/usr/lib/wine/wine64
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/dbtap-wine.XXXXXX")
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml="
DISPLAY=:${DBTAP_WINE_DISPLAY:-$((100 + RANDOM % 800))}
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES DISPLAY

Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
wine_xvfb=$!
wine_cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  kill "$wine_xvfb" 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap wine_cleanup EXIT

for ((i = 0; i < 50; i++)); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
"$WINE" wineboot --init >/dev/null 2>&1
"$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
