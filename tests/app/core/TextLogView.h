#pragma once

#include <string>

#include "LogView.h"

namespace dbtap::test {

// A log box as plain text with CR LF line breaks, the way an EDIT control
// holds it; counts how often the pump showed its end.
class TTextLogView final : public TLogView {
 public:
  std::string_view LineBreak() const override { return "\r\n"; }
  bool LastLineEmpty() const override { return Text.empty() || Text.ends_with("\r\n"); }
  void AppendAtEnd(const std::string& text) override {
    Text += text;
    ++Appends;
  }
  void ShowEnd() override { ++EndsShown; }

  std::string Text;
  int Appends = 0;
  int EndsShown = 0;
};

}  // namespace dbtap::test
