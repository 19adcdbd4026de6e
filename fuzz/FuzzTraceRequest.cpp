// Feeds arbitrary sends to the tracer. Beyond "no crash, no read out of
// bounds": every line is shown text, the first line is the operation line and
// every other line is one TAB-led detail line, at most five of them.
//
// For an op_attach request the secrets of its parameter block are checked on
// the tracer's own path: the send is traced again with every secret value
// filled with a known marker, and once more with the values filled with
// zeros. Both traces must be the same lines, and the marker must show in no
// line unless the bytes outside the secret values hold it themselves.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/SecretDpb.h"
#include "fuzz/ShownText.h"
#include "trace/TraceRequest.h"

namespace {

using dbtap::fuzz::Require;

constexpr std::string_view kMarker = "Q7zK#s";

class TCheckingSink : public dbtap::TLogSink {
 public:
  void Append(std::span<const std::string_view> lines) override {
    for (const std::string_view text : lines) Check(text);
  }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  void Check(std::string_view text) {
    dbtap::fuzz::RequireShownText(text);
    if (lines_.empty()) {
      Require(!text.empty() && text.front() != '\t', "operation line missing");
    } else {
      Require(text.size() > 1 && text.front() == '\t', "detail line without its TAB");
    }
    lines_.emplace_back(text);
    Require(lines_.size() <= 6, "more lines than any operation has fields");
  }

  std::vector<std::string> lines_;
};

std::vector<std::string> Trace(std::span<const std::uint8_t> send) {
  TCheckingSink sink;
  dbtap::TraceRequest(send.data(), send.size(), sink);
  Require(!sink.lines().empty(), "no operation line");
  return sink.lines();
}

bool Holds(std::span<const std::uint8_t> bytes, std::string_view text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// The same send with every secret value of its attach parameter block
// filled by repeating `filler`; false when the send is no op_attach.
bool FillSecrets(std::vector<std::uint8_t>& send, std::string_view filler) {
  const auto dpb = dbtap::fuzz::AttachDpb(send);
  if (!dpb) return false;
  std::size_t next = 0;
  dbtap::fuzz::ChangeSecretValues(*dpb, [&](std::uint8_t& byte) {
    byte = static_cast<std::uint8_t>(filler[next++ % filler.size()]);
  });
  return true;
}

void CheckAttachSecrets(std::span<const std::uint8_t> send) {
  std::vector<std::uint8_t> marked(send.begin(), send.end());
  if (!FillSecrets(marked, kMarker)) return;
  std::vector<std::uint8_t> zeroed(send.begin(), send.end());
  FillSecrets(zeroed, std::string_view("\0", 1));

  const std::vector<std::string> lines = Trace(marked);
  Require(lines == Trace(zeroed), "a secret value changes the trace of op_attach");
  if (Holds(zeroed, kMarker)) return;  // the marker is also outside the secrets
  for (const std::string& line : lines) {
    Require(line.find(kMarker) == std::string::npos, "a secret value shows in an op_attach line");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> send(data, size);
  Trace(send);
  CheckAttachSecrets(send);
  return 0;
}
