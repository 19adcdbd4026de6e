#pragma once

#include <cstddef>

#include "LentPipe.h"
#include "RelayPlatform.h"

namespace dbtap {

// Reply bytes a connection keeps in a pipe of its own, taken from the worker,
// until the client takes them.
class THeldPipe {
 public:
  void Take(TLentPipe& lent, std::size_t pending);

  const TPipe& Pipe() const { return pipe_; }
  std::size_t& Pending() { return pending_; }
  // Gives up the pipe (to return it to the worker) once it is empty.
  TPipe Release();

 private:
  TPipe pipe_;
  std::size_t pending_ = 0;
};

}  // namespace dbtap
