// Wraps the C library's thread start for the whole test program: defined in
// the executable, it is found before the library's own, which it calls
// unless a failure was asked for.

#include "tests/relay/ThreadStartFault.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

namespace dbtap::test {
namespace {

std::atomic<int> starts_before_failure{-1};  // -1: none fails

// True when this start is the one to fail.
bool TakeFailure() {
  int left = starts_before_failure.load();
  while (left >= 0) {
    if (starts_before_failure.compare_exchange_weak(left, left - 1)) return left == 0;
  }
  return false;
}

}  // namespace

void FailThreadStartAfter(int starts) {
  starts_before_failure.store(starts);
}

}  // namespace dbtap::test

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) noexcept {
  using TCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto kNext = reinterpret_cast<TCreate>(::dlsym(RTLD_NEXT, "pthread_create"));
  if (dbtap::test::TakeFailure()) return EAGAIN;
  return kNext(thread, attributes, start, argument);
}
