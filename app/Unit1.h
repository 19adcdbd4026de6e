#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include <QTimer>
#include <QWidget>

#include "LogHandOff.h"
#include "LogSink.h"
#include "RelayServer.h"
#include "Unit1Design.h"

class QPlainTextEdit;

namespace dbtap {

// dbtap's one window: the trace log, and the relay it switches on when it is
// created. The log is also the tracer's sink: AppendLogLine may be called from
// any relay thread.
class TMainForm : public QWidget, public TLogSink {
  Q_OBJECT

 public:
  // Builds the window from its design and runs FormCreate; an exception from
  // it is shown in the standard error box and the window stays idle.
  explicit TMainForm(const TRelaySettings& mappedPort = MappedPortSettings());
  ~TMainForm() override;

  // Components.
  TRelayServer MappedPort;
  QPlainTextEdit* Log;

  // Handlers.
  void FormCreate();
  void MappedPortConnect(TRelayConnection& connection);
  void LogKeyDown(QPlainTextEdit& sender, int key, Qt::KeyboardModifiers shift);

  // Adds `text` as a line at the end of the log. Any thread; the line is shown
  // by the main thread's event loop.
  void AppendLogLine(std::string_view text) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void ApplyDesign();
  void CreateLog();
  void PlaceOnDesktop();
  void FlushLog();
  void SwitchOff();

  std::shared_ptr<TLogHandOff> logHandOff_;
  QTimer flushTimer_;  // runs FlushLog while lines are waiting
  TLogBatches taken_;  // taken from the hand-off, shown up to takenNext_
  std::size_t takenNext_ = 0;
  bool placed_ = false;       // placed on the desktop at first show
  bool framePlaced_ = false;  // placed again once the frame's size was known
};

// The program's main window, while it exists.
extern TMainForm* MainForm;

}  // namespace dbtap
