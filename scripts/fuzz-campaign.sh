#!/usr/bin/env bash
# A longer fuzz campaign than the CI stage's minute, bounded by time:
#   scripts/fuzz-campaign.sh [SECONDS]        default 600 s in all
# Runs every libFuzzer target (clang, ASan + UBSan, the harnesses' own
# checks), the tracer getting the largest share of the time, and prints the
# executions of each and their total. DBTAP_FUZZ_JOBS=N runs N targets at a
# time (default 1), each still for its share of SECONDS: the campaign then
# takes about SECONDS / N.
#
# New inputs collect in build-fuzz/campaign-corpus/<target> and are reused by
# the next campaign; the seeds in fuzz/corpus are not touched. With
# DBTAP_FUZZ_KEEP=1 the inputs that add coverage are merged into
# fuzz/corpus/<target> (libFuzzer's -merge keeps only those, minimised in
# number); look at the count before committing them, the corpus is meant to
# stay small.
#
# A finding (crash, sanitizer report, failed check, leak, timeout, large
# allocation) fails the run. Its input is kept in fuzz/findings/ and
# minimised next to it (*.min); turn it into a test in tests/trace or
# tests/blocks before fixing it.
set -uo pipefail
cd "$(dirname "$0")/.."

total_seconds=${1:-600}
dir=build-fuzz
scripts/build.sh "$dir" -DCMAKE_CXX_COMPILER=clang++ -DDBTAP_FUZZ=ON || exit 1

# target, seconds in the fuzz stage, share of the time here in percent:
# fuzz/targets.txt.
mapfile -t runs < <(grep -Ev '^[[:space:]]*(#|$)' fuzz/targets.txt)
((${#runs[@]} > 0)) || { echo "fuzz: no targets in fuzz/targets.txt" >&2; exit 1; }

mkdir -p fuzz/findings
summary="$dir/campaign-summary.txt"
echo "fuzz campaign $(date -u +%FT%TZ), $total_seconds s, ${DBTAP_FUZZ_JOBS:-1} at a time" >"$summary"

# Runs one target for its time; its result line goes to $dir/campaign-<target>.result.
fuzz_target() {
  local target=$1 seconds=$2 work="$dir/campaign-corpus/$1" log="$dir/campaign-$1.log" result
  mkdir -p "$work"
  if "$dir/fuzz/$target" "$work" "fuzz/corpus/$target" \
      -max_total_time="$seconds" -max_len=4096 -timeout=5 -rss_limit_mb=1024 \
      -malloc_limit_mb=64 -print_final_stats=1 \
      -artifact_prefix="fuzz/findings/$target-" >"$log" 2>&1; then
    result=passed
  else
    result=FAILED
    tail -n 40 "$log"
    for finding in fuzz/findings/"$target"-*; do
      [[ -f $finding && $finding != *.min ]] || continue
      "$dir/fuzz/$target" "$finding" -minimize_crash=1 -runs=20000 \
        -exact_artifact_path="$finding.min" >/dev/null 2>&1 || true
    done
  fi
  local runs_done
  runs_done=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  echo "$target $result ${runs_done:-0} $seconds $(ls "$work" | wc -l)" >"$dir/campaign-$target.result"
}

jobs=${DBTAP_FUZZ_JOBS:-1}
targets=()
for run in "${runs[@]}"; do
  read -r target _ share <<<"$run"
  seconds=$((total_seconds * share / 100))
  ((seconds > 0)) || seconds=1
  rm -f "$dir/campaign-$target.result"
  targets+=("$target")
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
  fuzz_target "$target" "$seconds" &
done
wait

failed=0
total_runs=0
for target in "${targets[@]}"; do
  read -r _ result runs_done seconds inputs <"$dir/campaign-$target.result" ||
    { result=FAILED runs_done=0 seconds=? inputs=?; }
  [[ $result == passed ]] || failed=1
  total_runs=$((total_runs + runs_done))
  echo "fuzz: $target $result, $runs_done executions in $seconds s, corpus $inputs inputs" |
    tee -a "$summary"
  if [[ ${DBTAP_FUZZ_KEEP:-0} == 1 && $result == passed ]]; then
    before=$(ls "fuzz/corpus/$target" | wc -l)
    "$dir/fuzz/$target" -merge=1 -max_len=4096 "fuzz/corpus/$target" "$dir/campaign-corpus/$target" \
      >/dev/null 2>&1
    echo "fuzz: $target kept $(($(ls "fuzz/corpus/$target" | wc -l) - before)) new inputs in fuzz/corpus"
  fi
done
echo "fuzz: $total_runs executions in all" | tee -a "$summary"
((failed == 0)) || echo "fuzz: FINDINGS in fuzz/findings/ (minimised copies: *.min)"
exit "$failed"
