#!/usr/bin/env bash
# Benchmarks of the 64-bit dbtap.exe under Wine (figures, not tests), in a
# network namespace of its own (dbtap.exe binds 3051, the sink server 3050):
#   1. lines per second the Win32 window absorbs under a flood, at 10k, 100k
#      and 1M lines (win32_log_flood.exe);
#   2. relay throughput through dbtap.exe against a direct connection, both
#      directions, from a native client (tests/windows/throughput.py) and from
#      a Windows client under Wine (win32_throughput.exe), so that both sides
#      of the comparison also pay for Wine's sockets.
# Under Wine the absolute figures are not Windows' own.
#   scripts/bench-windows.sh [flood line counts...]     default: 10000 100000 1000000
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ${DBTAP_BENCH_NAMESPACE:-} != 1 ]]; then
  scripts/deps.sh windows
  if [[ ! -f build-win64-bench/build.ninja ]]; then
    cmake -S . -B build-win64-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DDBTAP_BUILD_TESTS=OFF \
      -DDBTAP_BUILD_BENCH=ON -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-x86_64.cmake >/dev/null
  fi
  cmake --build build-win64-bench -j "${DBTAP_BUILD_JOBS:-$(nproc)}"
  exec unshare -n env DBTAP_BENCH_NAMESPACE=1 "$0" "$@"
fi
ip link set lo up
source scripts/wine-env.sh
build=build-win64-bench

counts=("$@")
((${#counts[@]})) || counts=(10000 100000 1000000)
for lines in "${counts[@]}"; do
  echo "=== log flood: $lines lines"
  timeout 600 "$WINE" "$build/bench/win32/win32_log_flood.exe" "$lines" 4 | tr -d '\r' ||
    echo "(no result within 600 s)"
done

echo "=== relay throughput"
python3 tests/windows/throughput.py serve 3050 &
server=$!
"$WINE" "$build/app/dbtap.exe" &
dbtap=$!
for ((i = 0; i < 100; i++)); do ss -ltn | grep -q ':3051 ' && break; sleep 0.1; done
echo "native Linux client:"
python3 tests/windows/throughput.py measure 3050 3051
echo "Windows client under Wine (median of 5, MB/s):"
median() { sort -n | sed -n 3p; }
for direction in upload download; do
  for port in 3050 3051; do
    for round in 1 2 3 4 5; do
      "$WINE" "$build/bench/win32/win32_throughput.exe" "$port" "$direction" 512 | tr -d '\r'
    done | median > "$WINEPREFIX/figure-$direction-$port"
  done
  printf '%-9s direct %6s   through dbtap.exe %6s\n' "$direction" \
    "$(cat "$WINEPREFIX/figure-$direction-3050")" "$(cat "$WINEPREFIX/figure-$direction-3051")"
done
kill "$dbtap" "$server"
