// Feeds arbitrary sends to the tracer. Beyond "no crash, no read out of
// bounds": every line is shown text, the first line is the operation line and
// every other line is one TAB-led detail line, at most five of them.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ShownText.h"
#include "TraceRequest.h"

namespace {

class TCheckingSink : public dbtap::TLogSink {
 public:
  void AppendLogLine(std::string_view text) override {
    using dbtap::fuzz::Require;
    dbtap::fuzz::RequireShownText(text);
    if (lines_ == 0) {
      Require(!text.empty() && text.front() != '\t', "operation line missing");
    } else {
      Require(text.size() > 1 && text.front() == '\t', "detail line without its TAB");
    }
    ++lines_;
    Require(lines_ <= 6, "more lines than any operation has fields");
  }
  int lines() const { return lines_; }

 private:
  int lines_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TCheckingSink sink;
  dbtap::TraceRequest(data, size, sink);
  dbtap::fuzz::Require(sink.lines() >= 1, "no operation line");
  return 0;
}
