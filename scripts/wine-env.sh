# Sourced by the Windows stage and benchmarks: a throwaway Wine prefix for
# 64-bit programs, removed (and its wineserver ended) when the script exits.
# Mono and Gecko are not wanted, so creating the prefix asks nothing.
WINE=/usr/lib/wine/wine64
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/dbtap-wine.XXXXXX")
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES

wine_cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap wine_cleanup EXIT
