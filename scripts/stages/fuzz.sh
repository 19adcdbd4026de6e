#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) and runs each for a
# bounded time on its seed corpus, about a minute in all. Any finding (crash,
# sanitizer report, failed check, leak, timeout, large allocation) fails the
# stage; its input is kept in fuzz/findings/, which git ignores.
set -euo pipefail
cd "$(dirname "$0")/../.."

dir=build-fuzz
scripts/build.sh "$dir" -DCMAKE_CXX_COMPILER=clang++ -DDBTAP_FUZZ=ON

# target, seconds here, share of a campaign: fuzz/targets.txt.
mapfile -t runs < <(grep -Ev '^[[:space:]]*(#|$)' fuzz/targets.txt)
((${#runs[@]} > 0)) || { echo "fuzz: no targets in fuzz/targets.txt" >&2; exit 1; }

mkdir -p fuzz/findings
failed=0
for run in "${runs[@]}"; do
  read -r target seconds _ <<<"$run"
  # New inputs go to a scratch corpus in the build folder; the seeds stay as
  # they are.
  work="$dir/fuzz-corpus/$target"
  mkdir -p "$work"
  log="$dir/fuzz-$target.log"
  if "$dir/fuzz/$target" "$work" "fuzz/corpus/$target" \
      -max_total_time="$seconds" -max_len=4096 -timeout=5 -rss_limit_mb=1024 \
      -malloc_limit_mb=64 -print_final_stats=1 \
      -artifact_prefix="fuzz/findings/$target-" >"$log" 2>&1; then
    runs_done=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz: $target passed, ${runs_done:-?} runs in $seconds s"
  else
    failed=1
    echo "fuzz: $target FAILED, see $log and fuzz/findings/"
    tail -n 30 "$log"
  fi
done
exit "$failed"
