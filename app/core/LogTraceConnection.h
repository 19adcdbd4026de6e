#pragma once

#include <memory>
#include <utility>

#include "LogHandOff.h"
#include "TraceConnection.h"

namespace dbtap {

// Holds the hand-off alive; a base of its own so that it is built before the
// TTraceConnection that refers to it.
struct TLogHandOffKeeper {
  std::shared_ptr<TLogHandOff> KeptHandOff;
};

// The trace connection the window puts under every relayed connection. It
// shares ownership of the log hand-off, so a connection thread that is still
// finishing after the window is gone writes into a closed hand-off, which
// drops its lines, and never into freed memory.
class TLogTraceConnection final : private TLogHandOffKeeper, public TTraceConnection {
 public:
  explicit TLogTraceConnection(std::shared_ptr<TLogHandOff> handOff)
      : TLogHandOffKeeper{std::move(handOff)}, TTraceConnection(*KeptHandOff) {}
};

}  // namespace dbtap
