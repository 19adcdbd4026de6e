#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dbtap {

// Lines handed over to the main thread, kept packed: the texts one after the
// other in one buffer, each item remembering where it ends. A text is kept
// only up to its first zero byte, which ends what the log shows of it.
//
// A batch takes its whole room when its first line comes, so adding a line
// never copies what is there and its memory is known beforehand (RoomFor).
class TLogBatch {
 public:
  static constexpr std::size_t kMaxLines = 2048;
  static constexpr std::size_t kMaxBytes = 64 * 1024;

  struct TItem {
    std::string_view Text;
    bool Cut;  // a zero byte ended the text
  };

  // Whether `text` goes into this batch without it growing.
  bool Fits(std::string_view text) const;
  // Whether all of `lines` go into this batch without it growing.
  bool Fits(std::span<const std::string_view> lines) const;
  // The memory a new batch takes when `text` is its first line.
  static std::size_t RoomFor(std::string_view text);

  void Add(std::string_view text);
  std::size_t Size() const { return ends_.size(); }
  bool Empty() const { return ends_.empty(); }
  TItem operator[](std::size_t index) const;
  // The memory the batch holds: its whole room, used or not.
  std::size_t HeldBytes() const;

 private:
  struct TEnd {
    std::uint32_t End;
    bool Cut;
  };
  std::string bytes_;
  std::vector<TEnd> ends_;
};

using TLogBatches = std::vector<TLogBatch>;

}  // namespace dbtap
