#pragma once

#include <cstddef>

#include "RelayPlatform.h"

namespace dbtap {

class TRelayWorker;
class THeldPipe;

// The worker's pipe, lent to one step of one connection like TLentBlock: a
// local of the step that cannot be copied, moved or made on the heap. The step
// must leave the pipe empty, or hand it to a THeldPipe, or discard it. Invalid
// when no pipe can be made (descriptors exhausted).
class TLentPipe {
 public:
  TLentPipe(const TLentPipe&) = delete;
  TLentPipe& operator=(const TLentPipe&) = delete;
  static void* operator new(std::size_t) = delete;
  static void* operator new[](std::size_t) = delete;

  bool Valid() const { return static_cast<bool>(slot_); }
  const TPipe& Pipe() const { return slot_; }
  // Closes the pipe with whatever it still holds; the worker makes another.
  void Discard() { slot_ = TPipe(); }

 private:
  friend class TRelayWorker;
  friend class THeldPipe;
  explicit TLentPipe(TPipe& slot) : slot_(slot) {}

  TPipe& slot_;
};

}  // namespace dbtap
