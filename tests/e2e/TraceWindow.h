#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <QPointer>

#include "tests/e2e/E2eSupport.h"

namespace dbtap {
class TMainForm;
}

namespace dbtap::e2e {

// dbtap's real window, built from its design (listening on 3051, relaying to
// 127.0.0.1:3050) on the offscreen platform. The trace is read back from its
// log box, exactly as a user would see it.
class TTraceWindow {
 public:
  // A bind failure shows dbtap's error box, which would wait for a click:
  // the box is closed at once and Listening() tells.
  TTraceWindow();
  ~TTraceWindow();

  bool Listening() const;

  // The log's text once every relayed connection has ended and the window
  // has shown every line handed over (the relay threads hand lines to the
  // window asynchronously); waits at most a few seconds.
  std::string Text();
  std::vector<std::string> Lines() { return SplitLines(Text()); }

  // Runs the event loop until the log's lines satisfy `done`, at most `limit`
  // (for a log that keeps growing, or a connection that stays open).
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& done,
               milliseconds limit);

  // Closes the window as the user does and destroys it, as the program does
  // when its window is closed. Returns how long that took.
  milliseconds Close();

 private:
  QPointer<TMainForm> form_;
};

}  // namespace dbtap::e2e
