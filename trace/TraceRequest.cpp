#include "trace/TraceRequest.h"

#include "blocks/AppendText.h"
#include "trace/OperationNames.h"
#include "trace/RequestFields.h"
#include "trace/TraceCursor.h"
#include "trace/TraceLog.h"

namespace dbtap {
namespace {

// What a cut-off counted string shows after the part of it that arrived.
constexpr std::string_view kCutOff = " [cut off]";

void LogOperationLine(TTraceLog& log, std::size_t length, std::optional<std::int32_t> operation) {
  log.LogLine([&](std::string& line) {
    if (operation) {
      AppendOperationName(line, *operation);
      return;
    }
    AppendSizedLine(line, "incomplete request", length);
  });
}

// Reads one field and logs its detail line. Returns false when the field was
// cut off by the end of the bytes, after which nothing more is read.
bool TraceField(const TRequestField& field, TTraceCursor& cursor, TTraceLog& log) {
  if (field.Encoding == TFieldEncoding::kInt32) {
    const std::optional<std::int32_t> value = ReadInt32(cursor);
    if (!value) return false;  // a cut-off integer gives no line
    if (!field.Label.empty()) {
      log.LogDetail(field.Label, [&](std::string& line) { field.RenderInt(line, *value); });
    }
    return true;
  }

  const std::optional<TXdrString> text = ReadXdrString(cursor);
  if (!text) return false;  // its length is a cut-off integer: no line
  if (!field.Label.empty()) {
    log.LogDetail(field.Label, [&](std::string& line) {
      field.RenderBlock(line, text->Data);
      if (!text->Complete) line.append(kCutOff);
    });
  }
  return text->Complete;
}

// Writes the operation line and the detail lines of the request in
// [bytes, bytes + length) to `trace`.
void TraceInto(const std::uint8_t* bytes, std::size_t length, TTraceLog& trace) {
  TTraceCursor cursor{bytes, bytes + length};
  const std::optional<std::int32_t> operation = ReadInt32(cursor);
  LogOperationLine(trace, length, operation);
  if (!operation) return;
  for (const TRequestField& field : FindRequestFields(*operation)) {
    if (!TraceField(field, cursor, trace)) return;
  }
}

}  // namespace

void TraceRequest(const std::uint8_t* bytes, std::size_t length, TLogSink& log) noexcept {
  if (bytes == nullptr) length = 0;
  try {
    TTraceLog trace(log);
    TraceInto(bytes, length, trace);
    trace.Flush();
  } catch (...) {
    // Out of memory, or a sink that failed: the rest of this trace is
    // dropped. Tracing must never disturb the relay that called it.
  }
}

}  // namespace dbtap
