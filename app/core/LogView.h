#pragma once

#include <string>
#include <string_view>

namespace dbtap {

// The trace log's text box as the log pump sees it; each window implements it
// over its own control. Every call comes on the main thread.
class TLogView {
 public:
  virtual ~TLogView() = default;

  // The box's line break: what starts a new line in text given to AppendAtEnd.
  virtual std::string_view LineBreak() const = 0;

  // Whether the box's last line is empty (an empty box has one empty line).
  virtual bool LastLineEmpty() const = 0;

  // Inserts UTF-8 `text` at the end of the box as one edit that cannot be
  // undone, whatever the user had selected and wherever the caret was. The
  // box may wait for ShowEnd to show it. Returns false when the box could not
  // take the text: then none of it, or not all of it, is in the box.
  virtual bool AppendAtEnd(const std::string& text) = 0;

  // The least text one insertion should carry, in bytes. A box whose every
  // insertion costs in proportion to all the text it holds asks for a share
  // of that text, so that the cost is shared by lines in proportion too and
  // a line costs the same however long the log has grown.
  virtual std::size_t LeastInsertionBytes() const { return 0; }

  // Cancels any selection (the selected text stays), puts the caret at the end
  // and scrolls the box so that the caret is in view.
  virtual void ShowEnd() = 0;
};

}  // namespace dbtap
