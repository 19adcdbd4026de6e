#!/usr/bin/env bash
# Sanitizer builds, each built once without the benchmarks:
#   build-asan  every ctest test except the end-to-end ones (label e2e, they
#               need a database server) under AddressSanitizer +
#               UndefinedBehaviorSanitizer, leak checking on;
#   build-tsan  the threaded tests (relay, the log pump and hand-off between relay
#               threads and the window, closing with live connections) under
#               ThreadSanitizer.
# Any sanitizer report fails the stage, also one from a child process: every
# report is written to a file under <build>/sanitizer-reports/ and the stage
# fails when one exists, whatever the test's own result.
set -uo pipefail
cd "$(dirname "$0")/../.."
source scripts/test-programs.sh

failed=0
fail() {
  echo "sanitizers: $*"
  failed=1
}

# Prints and counts the report files of one run; returns non-zero when any.
check_reports() {
  local dir=$1 found=0 file
  for file in "$dir"/*; do
    [[ -f $file ]] || continue
    found=1
    echo "--- $file"
    head -n 60 "$file"
  done
  ((found == 0))
}

# Whether the build folder has a target of that name (tests not built yet,
# e.g. before the window exists, are simply not run).
has_target() {
  # Not grep -q: it would stop reading early, and ninja, cut off, fails the pipe.
  ninja -C "$1" -t targets all 2>/dev/null | grep "^$2: " >/dev/null
}

# --- AddressSanitizer + UndefinedBehaviorSanitizer: everything ---------------
# Every executable but the end-to-end tests', which never run here.
asan_executables() {
  ninja -C "$asan" -t targets all | sed -n 's/^\([^:]*\): CXX_EXECUTABLE_LINKER.*/\1/p' |
    grep -v -e '^tests/e2e/' -e '_tests\.cmake$'
}

asan=build-asan
start=$SECONDS
if { [[ -f $asan/build.ninja ]] ||
      cmake -S . -B "$asan" -G Ninja -DDBTAP_SANITIZE=address -DDBTAP_BUILD_BENCH=OFF >/dev/null; } &&
    cmake --build "$asan" -j "$(nproc)" --target $(asan_executables); then
  echo "sanitizers: $asan built in $((SECONDS - start)) s"
  scripts/expect-tests.sh "$asan" "${host_test_programs[@]}" || fail "$asan lacks test programs"
  reports="$PWD/$asan/sanitizer-reports"
  rm -rf "$reports" && mkdir -p "$reports"
  start=$SECONDS
  if ! ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:log_path=$reports/asan" \
      UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan" \
      QT_QPA_PLATFORM=offscreen \
      ctest --no-tests=error --test-dir "$asan" -LE e2e -E '^dbtap_e2e_NOT_BUILT$' \
        --output-on-failure -j 2 \
        --timeout 300; then
    fail "tests failed under ASan+UBSan"
  fi
  check_reports "$reports" || fail "ASan/UBSan/LSan reported errors (above)"
  echo "sanitizers: ASan+UBSan tests ran in $((SECONDS - start)) s"
else
  fail "$asan did not build"
fi

# --- ThreadSanitizer: the threaded tests ---------------------------------------
tsan=build-tsan
start=$SECONDS
if [[ -f $tsan/build.ninja ]] ||
    cmake -S . -B "$tsan" -G Ninja -DDBTAP_SANITIZE=thread -DDBTAP_BUILD_BENCH=OFF \
      -DCMAKE_CXX_FLAGS=-Wno-tsan >/dev/null; then
  # Every threaded test program must be there: a missing one fails the stage
  # rather than passing it with less checked.
  targets=("${threaded_test_programs[@]}")
  for target in "${targets[@]}"; do
    has_target "$tsan" "$target" || fail "$tsan has no target $target"
  done
  if cmake --build "$tsan" -j "$(nproc)" --target "${targets[@]}"; then
    echo "sanitizers: $tsan built (${targets[*]}) in $((SECONDS - start)) s"
    scripts/expect-tests.sh "$tsan" "${targets[@]}" || fail "$tsan lacks test programs"
    reports="$PWD/$tsan/sanitizer-reports"
    rm -rf "$reports" && mkdir -p "$reports"
    start=$SECONDS
    # Qt is not built with TSan: its locks (futex-based QMutex, the thread
    # pool's task hand-over) are invisible to it, so what Qt does inside its
    # own libraries shows as races. ignore_noninstrumented_modules makes TSan
    # check only the accesses of code built with it (dbtap's and the tests'),
    # which still covers every race of ours, also on Qt's pooled threads.
    if ! TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:log_path=$reports/tsan" \
        QT_QPA_PLATFORM=offscreen \
        ctest --no-tests=error --test-dir "$tsan" -R '^(relay\.|app_)' -E '_NOT_BUILT$' \
          --output-on-failure -j 2 --timeout 300; then
      fail "tests failed under TSan"
    fi
    check_reports "$reports" || fail "TSan reported errors (above)"
    echo "sanitizers: TSan tests ran in $((SECONDS - start)) s"
  else
    fail "$tsan did not build"
  fi
else
  fail "$tsan did not configure"
fi

exit "$failed"
