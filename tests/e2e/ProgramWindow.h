#pragma once

#include <memory>
#include <string>

#include <QString>

#include "tests/e2e/E2eSupport.h"

namespace dbtap::e2e {

// An X server of the test's own (Xvfb) for the real program's window: the
// first free display from :500 on.
class TXServer {
 public:
  TXServer();
  bool Running() const { return server_ && !server_->Finished(); }
  const QString& Display() const { return display_; }

 private:
  QString display_;
  std::unique_ptr<TClient> server_;
};

// The log of the program's window on `display`, taken as a user takes it:
// the window is given the focus, Ctrl+A selects the whole log, Ctrl+C copies
// it, and the clipboard is read (xdotool, xclip).
std::string CopyLog(const QString& display);

}  // namespace dbtap::e2e
