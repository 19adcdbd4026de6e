#include "trace/EncryptedWire.h"

#include <string>

#include "trace/TraceCursor.h"
#include "trace/TraceLog.h"

namespace dbtap {

bool AsksForWireEncryption(const std::uint8_t* bytes, std::size_t length) noexcept {
  if (bytes == nullptr) return false;
  TTraceCursor cursor{bytes, bytes + length};
  return ReadInt32(cursor) == kOpCrypt;
}

void TraceEncryptedSend(std::size_t length, bool with_hint, TLogSink& log) noexcept {
  try {
    TTraceLog trace(log);
    trace.LogLine([&](std::string& line) { AppendSizedLine(line, kEncryptedLine, length); });
    if (with_hint) trace.LogLine([](std::string& line) { line.append(kEncryptedHint); });
    trace.Flush();
  } catch (...) {
    // Out of memory, or a sink that failed: these lines are dropped, and the
    // relay that called goes on.
  }
}

}  // namespace dbtap
