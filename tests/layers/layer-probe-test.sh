#!/usr/bin/env bash
# One probe of the layers (tests/layers/CMakeLists.txt): builds it and passes
# only when the compiler refuses it for the reason given, or, given none, when
# it compiles.
#   tests/layers/layer-probe-test.sh BUILD TARGET [REFUSAL]
# REFUSAL is an extended regular expression the compiler's message must match.
set -uo pipefail
build=${1:?usage: $0 BUILD TARGET [REFUSAL]}
target=${2:?usage: $0 BUILD TARGET [REFUSAL]}
refusal=${3:-}
output=$(cmake --build "$build" --target "$target" 2>&1)
status=$?
if [[ -z $refusal ]]; then
  ((status == 0)) && exit 0
  echo "$output"
  echo "layer-probe-test.sh: $target must compile"
  exit 1
fi
if ((status == 0)); then
  echo "layer-probe-test.sh: $target compiled: the rule it probes does not hold"
  exit 1
fi
if ! grep -qE -- "$refusal" <<<"$output"; then
  echo "$output"
  echo "layer-probe-test.sh: $target did not compile, but not because: $refusal"
  exit 1
fi
echo "refused as it must be: $(grep -E -- "$refusal" <<<"$output" | head -n 1)"
