/*
 * Starts a private Xvfb and copies text out of a window on it. CopyLog passes DISPLAY to each tool
 * it runs, so the TXServer that supplied the display must still be alive during the call.
 */
#include "tests/e2e/ProgramWindow.h"

#include <QFile>

namespace dbtap::e2e {

using namespace std::chrono_literals;

TXServer::TXServer() {
  for (int number = 500; number < 600; ++number) {
    if (QFile::exists(QString("/tmp/.X%1-lock").arg(number))) continue;
    display_ = ":" + QString::number(number);
    server_ = std::make_unique<TClient>(
        "Xvfb", QStringList{display_, "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    const QString socket = QString("/tmp/.X11-unix/X%1").arg(number);
    // Xvfb exiting also ends the wait, for instance when another process took the number after the
    // lock check; the loop then tries the next number.
    PumpUntil([&] { return QFile::exists(socket) || server_->Finished(); }, 5s);
    if (Running()) return;
  }
  server_.reset();
}

std::string CopyLog(const QString& display) {
  const std::vector<std::pair<QString, QString>> on{{"DISPLAY", display}};
  const TRun found =
      RunProgram("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^MainForm$"}, on, 10s);
  const QString window = QString::fromStdString(found.Output).section('\n', 0, 0).trimmed();
  if (window.isEmpty()) return "(no window: " + found.Errors + ")";
  RunProgram("xdotool", {"windowfocus", "--sync", window}, on, 10s);
  RunProgram("xdotool", {"key", "--clearmodifiers", "ctrl+a", "ctrl+c"}, on, 10s);
  // The condition never holds, so this always waits the full 300 ms, time for the window to handle
  // the keys before the clipboard is read.
  PumpUntil([] { return false; }, 300ms);
  return RunProgram("xclip", {"-o", "-selection", "clipboard"}, on, 10s).Output;
}

}  // namespace dbtap::e2e
