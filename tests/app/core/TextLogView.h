#pragma once

#include <new>
#include <string>

#include "app/core/LogView.h"

namespace dbtap::test {

// A log box as plain text with CR LF line breaks, the way an EDIT control
// holds it; counts how often the pump showed its end. It can be made to
// refuse text beyond `Capacity` bytes, to throw at one append, and to ask for
// insertions of at least `LeastBytes`.
class TTextLogView final : public TLogView {
 public:
  std::string_view LineBreak() const override { return "\r\n"; }
  bool LastLineEmpty() const override { return Text.empty() || Text.ends_with("\r\n"); }
  bool AppendAtEnd(const std::string& text) override {
    if (++Appends == ThrowAtAppend) throw std::bad_alloc();
    if (Text.size() + text.size() > Capacity) return false;
    Text += text;
    return true;
  }
  void ShowEnd() override { ++EndsShown; }
  std::size_t LeastInsertionBytes() const override { return LeastBytes; }

  std::string Text;
  std::size_t Capacity = std::string::npos;
  std::size_t LeastBytes = 0;
  int ThrowAtAppend = 0;  // the first is 1
  int Appends = 0;
  int EndsShown = 0;
};

}  // namespace dbtap::test
