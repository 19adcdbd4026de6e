#!/usr/bin/env bash
# Benchmarks of the 64-bit dbtap.exe under Wine (figures, not tests), in a
# network namespace of its own (dbtap.exe binds 3051, the sink server 3050):
#   1. what the Win32 window's log costs as it grows: a flood of 100k lines
#      into a log already holding 0, 10k, 500k, 1M and 2M lines, each row its
#      lines per second absorbed and main-thread CPU time per line
#      (windows_log_flood.exe);
#   2. relay throughput through dbtap.exe against a direct connection, both
#      directions, from a native client (tests/windows/throughput.py) and from
#      a Windows client under Wine (windows_throughput.exe), so that both sides
#      of the comparison also pay for Wine's sockets.
# Under Wine the absolute figures are not Windows' own.
#   scripts/bench-windows.sh [log|relay] [lines already in the log...]
# log or relay runs only that part; the line counts are the rows of part 1.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ${DBTAP_BENCH_NAMESPACE:-} != 1 ]]; then
  scripts/deps.sh windows
  if [[ ! -f build-win64-bench/build.ninja ]]; then
    cmake -S . -B build-win64-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DDBTAP_BUILD_TESTS=OFF \
      -DDBTAP_BUILD_BENCH=ON -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-x86_64.cmake >/dev/null
  fi
  cmake --build build-win64-bench -j "${DBTAP_BUILD_JOBS:-$(nproc)}" \
    --target dbtap windows_log_flood windows_throughput
  exec unshare -n env DBTAP_BENCH_NAMESPACE=1 "$0" "$@"
fi
ip link set lo up
source scripts/wine-env.sh
build=build-win64-bench

part=all
[[ ${1:-} == log || ${1:-} == relay ]] && { part=$1; shift; }
counts=("$@")
((${#counts[@]})) || counts=(0 10000 500000 1000000 2000000)
if [[ $part != relay ]]; then
  for lines in "${counts[@]}"; do
    echo "=== log flood: 100000 lines into a log of $lines"
    timeout 600 "$WINE" "$build/bench/windows/windows_log_flood.exe" "$lines" 100000 4 | tr -d '\r' ||
      echo "(no result within 600 s)"
  done
fi
[[ $part == log ]] && exit 0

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
      "$WINE" "$build/bench/windows/windows_throughput.exe" "$port" "$direction" 512 | tr -d '\r'
    done | median > "$WINEPREFIX/figure-$direction-$port"
  done
  printf '%-9s direct %6s   through dbtap.exe %6s\n' "$direction" \
    "$(cat "$WINEPREFIX/figure-$direction-3050")" "$(cat "$WINEPREFIX/figure-$direction-3051")"
done
kill "$dbtap" "$server"
