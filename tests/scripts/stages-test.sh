#!/usr/bin/env bash
# scripts/test.sh on a scratch copy whose stages are stand-ins that note
# their run: it runs every stage of scripts/stages, and a stage that is
# missing or fails fails the run.
#   tests/scripts/stages-test.sh SOURCE_DIR
set -euo pipefail
source_dir=${1:?usage: $0 SOURCE_DIR}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAILED: $*"
  exit 1
}

mkdir -p "$scratch/scripts/stages"
cp "$source_dir/scripts/test.sh" "$scratch/scripts/"
printf '#!/bin/sh\n' >"$scratch/scripts/deps.sh"
stages=()
for script in "$source_dir"/scripts/stages/*.sh; do
  stage=$(basename "$script" .sh)
  stages+=("$stage")
  printf '#!/bin/sh\necho %s >>"%s/ran"\nexit ${FAIL_%s:-0}\n' "$stage" "$scratch" "$stage" \
    >"$scratch/scripts/stages/$stage.sh"
done
chmod +x "$scratch"/scripts/*.sh "$scratch"/scripts/stages/*.sh
((${#stages[@]} > 0)) || fail "no stages in $source_dir/scripts/stages"

"$scratch/scripts/test.sh" >"$scratch/out" 2>&1 || fail "all stages pass, yet the run failed: $(cat "$scratch/out")"
for stage in "${stages[@]}"; do
  grep -qx "$stage" "$scratch/ran" || fail "stage $stage did not run"
done

first=${stages[0]}
rm "$scratch/ran"
env "FAIL_$first=1" "$scratch/scripts/test.sh" >"$scratch/out" 2>&1 && fail "a failing stage passed the run"

for stage in "${stages[@]}"; do
  mv "$scratch/scripts/stages/$stage.sh" "$scratch/away"
  "$scratch/scripts/test.sh" >"$scratch/out" 2>&1 && fail "the run passed without stage $stage"
  grep -q "$stage" "$scratch/out" || fail "the run did not name the missing stage $stage"
  mv "$scratch/away" "$scratch/scripts/stages/$stage.sh"
done
echo "passed: ${stages[*]}"
