/*
 * Blocks SIGPIPE for the calling thread; threads it starts afterwards inherit the mask.
 */
#include "BrokenPipeSignal.h"

#include <pthread.h>
#include <csignal>

namespace dbtap {

void BlockBrokenPipeSignal() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

}  // namespace dbtap
