# Sourced by the checks of dbtap.exe under Wine (e2e.sh, msi.sh): runs the
# check again in a network namespace of its own (dbtap.exe binds 3051), in a
# scratch folder, with a throwaway Wine prefix on a private X server
# (scripts/wine-env.sh); on exit every program it started ends and all of it
# goes. Gives: here, work, pids, fail, listening, wait_for, ended and
# start_dbtap.
here=$(cd "$(dirname "$0")" && pwd)
if [[ ${DBTAP_E2E_NAMESPACE:-} != 1 ]]; then
  exec unshare -n env DBTAP_E2E_NAMESPACE=1 "$0" "$@"
fi
ip link set lo up

work=$(mktemp -d "${TMPDIR:-/tmp}/dbtap-e2e.XXXXXX")
cd "$work"
pids=()
source "$here/../../scripts/wine-env.sh"
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wine_cleanup
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "$(basename "$0" .sh): $*" >&2; exit 1; }
listening() { ss -ltn | grep -q ":$1 "; }
wait_for() {  # TENTHS COMMAND...: true once COMMAND succeeds
  local tenths=$1
  shift
  for ((i = 0; i < tenths; i++)); do "$@" && return 0; sleep 0.1; done
  return 1
}
ended() { ! kill -0 "$1" 2>/dev/null; }
# Starts the program PROGRAM (a Windows or Unix path) under Wine, its pid in
# dbtap, and waits until it listens on 3051.
start_dbtap() {  # PROGRAM
  "$WINE" "$1" &
  dbtap=$!
  pids+=("$dbtap")
  wait_for 100 listening 3051 || fail "$1 does not listen on 3051"
}
