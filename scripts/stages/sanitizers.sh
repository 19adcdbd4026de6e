#!/usr/bin/env bash
# Sanitizer builds, each built once without the benchmarks, each running the
# tests of its run of tests/runs.txt:
#   build-asan  every test but the end-to-end ones (they need a database
#               server) under AddressSanitizer + UndefinedBehaviorSanitizer,
#               leak checking on;
#   build-tsan  the threaded tests (relay, the log pump and hand-off between relay
#               threads and the window, closing with live connections) under
#               ThreadSanitizer.
# Any sanitizer report fails the stage, also one from a child process: every
# report is written to a file under <build>/sanitizer-reports/ and the stage
# fails when one exists, whatever the test's own result.
set -uo pipefail
cd "$(dirname "$0")/../.."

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
  reports="$PWD/$asan/sanitizer-reports"
  rm -rf "$reports" && mkdir -p "$reports"
  start=$SECONDS
  if ! ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:log_path=$reports/asan" \
      UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan" \
      QT_QPA_PLATFORM=offscreen \
      scripts/run-tests.sh asan "$asan" -j 2 --timeout 300; then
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
  # The tsan run's test folders (ninja's folder targets), with what they need.
  targets=$(scripts/run-tests.sh folders tsan | sed 's|.*|tests/&/all|')
  if cmake --build "$tsan" -j "$(nproc)" --target $targets; then
    echo "sanitizers: $tsan built in $((SECONDS - start)) s"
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
        scripts/run-tests.sh tsan "$tsan" -j 2 --timeout 300; then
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
