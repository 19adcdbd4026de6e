#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include <QElapsedTimer>
#include <QMargins>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include "LogBox.h"
#include "LogPump.h"
#include "LogSink.h"
#include "QtLogView.h"
#include "RelayServer.h"
#include "Unit1Design.h"

class QPlainTextEdit;

namespace dbtap {

// dbtap's one window: the trace log, and the relay it switches on when it is
// created. The log is also the tracer's sink: AppendLogLine may be called from
// any relay thread.
class TMainForm : public QWidget, public TLogSink, private TLogPumpHost {
  Q_OBJECT

 public:
  // Builds the window from its design and runs FormCreate; an exception from
  // it is shown in the standard error box and the window stays idle.
  explicit TMainForm(const TRelaySettings& mappedPort = MappedPortSettings());
  ~TMainForm() override;

  // Components.
  TRelayServer MappedPort;
  TLogBox* Log;

  // Handlers.
  void FormCreate();
  void MappedPortConnect(TRelayConnection& connection);
  void LogKeyDown(QPlainTextEdit& sender, int key, Qt::KeyboardModifiers shift);

  // Adds `text` as a line at the end of the log. Any thread; the line is shown
  // by the main thread's event loop.
  void AppendLogLine(std::string_view text) override;

  // The pump that shows the lines handed over (its hand-off's figures).
  const TLogPump& LogPump() const { return logPump_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void ApplyDesign();
  void CreateLog();
  QRect DesignRect() const;
  std::optional<QMargins> KnownFrame(const QSize& outer) const;
  void PlaceOnDesktop();
  void SettleOnDesktop();
  void SwitchOff();

  // The log pump's host.
  bool PostWake() override;
  bool ScheduleRun(std::chrono::milliseconds delay) override;

  TQtLogView logView_;
  QTimer runTimer_;  // the log pump's next run
  TLogPump logPump_;
  bool placed_ = false;     // placed on the desktop at first show
  QTimer settleTimer_;      // places it again until it stands at its place
  QElapsedTimer settling_;  // since the first show
  int steadyTicks_ = 0;     // ticks the window has stood at its place
};

// The program's main window, while it exists.
extern TMainForm* MainForm;

}  // namespace dbtap
