#!/usr/bin/env bash
# Builds and runs the soak and fault program against dbtap's relay with
# tracing on. Loopback only, bounded (by default at most 30 minutes), stops by
# itself; exits non-zero when a phase failed.
#   soak/soak.sh [dbtap_soak options...]
#     --gib N (10)  --connections N (64)  --faults N (640)  --held N (8000)
#     --closing N (1000)  --seed N  --limit-minutes N (30)  --dbtap PATH
# As root it runs in a network namespace of its own (unshare -n): its
# thousands of loopback connections and TIME-WAIT entries stay out of everyone
# else's way, and dbtap itself can be started on its fixed ports 3051 and
# 3050, which are then free. dbtap is taken from build/app/dbtap when it
# exists there; without a namespace of its own that phase is left out.
# DBTAP_SOAK_SANITIZE=address or thread runs a relay built with that
# sanitizer (build-soak-address, build-soak-thread); any sanitizer report then
# stops the relay and fails the soak, and the memory checks are left out.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build-soak
sanitize=${DBTAP_SOAK_SANITIZE:-}
options=()
if [[ -n $sanitize ]]; then
  dir=build-soak-$sanitize
  options=(--memory-checks 0)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 TSAN_OPTIONS=halt_on_error=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
fi
if [[ ! -f $dir/build.ninja ]]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDBTAP_BUILD_APP=OFF \
    -DDBTAP_BUILD_TESTS=OFF ${sanitize:+-DDBTAP_SANITIZE=$sanitize -DCMAKE_CXX_FLAGS=-Wno-tsan} >/dev/null
fi
cmake --build "$dir" -j "$(nproc)" --target dbtap_soak >/dev/null
soak=$dir/soak/dbtap_soak
# The closing table names the commit (marked when the tree had changes) and
# the command.
commit=$(git describe --always --dirty 2>/dev/null || echo unknown)
options+=(--commit "$commit" --command "${sanitize:+DBTAP_SOAK_SANITIZE=$sanitize }soak/soak.sh $*")

if unshare -n true 2>/dev/null; then
  extra=()
  if [[ " $* " != *" --dbtap "* && -x build/app/dbtap ]]; then
    extra=(--dbtap "$PWD/build/app/dbtap")
  fi
  exec unshare -n -- sh -c 'ip link set lo up && exec "$@"' sh "$soak" "${options[@]}" "$@" "${extra[@]}"
fi
echo "soak.sh: no network namespace of its own (not root?), running on the shared loopback"
exec "$soak" "${options[@]}" "$@"
