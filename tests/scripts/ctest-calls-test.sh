#!/usr/bin/env bash
# Every ctest call of the scripts that runs tests says --no-tests=error on its
# own line, so that a call that finds no test fails instead of passing with
# nothing run. Calls that only list tests (-N) are exempt.
#   tests/scripts/ctest-calls-test.sh SOURCE_DIR
set -euo pipefail
source_dir=${1:?usage: $0 SOURCE_DIR}
cd "$source_dir"
calls=$(grep -nE '(^|[^-[:alnum:]_])ctest +-' scripts/*.sh scripts/stages/*.sh soak/*.sh tests/windows/*.sh |
  grep -vE ':[[:space:]]*#' || true)
[[ -n $calls ]] || { echo "FAILED: no ctest call found in the scripts"; exit 1; }
bad=$(grep -vE -e '--no-tests=error' -e ' -N( |$)' <<<"$calls" || true)
if [[ -n $bad ]]; then
  echo "FAILED: ctest calls without --no-tests=error:"
  echo "$bad"
  exit 1
fi
echo "passed: $(wc -l <<<"$calls") ctest calls"
