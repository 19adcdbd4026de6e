#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include <QElapsedTimer>
#include <QMargins>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include "app/core/LogPump.h"
#include "app/core/MainFormCore.h"
#include "app/core/Unit1Design.h"
#include "app/qt/LogBox.h"
#include "app/qt/QtLogView.h"

class QPlainTextEdit;

namespace dbtap {

// dbtap's one window on Qt: the trace log in a plain-text box, over the window
// logic every platform shares (TMainFormCore: the relay, FormCreate,
// MappedPortConnect, the log's door and the switch-off).
class TMainForm : public QWidget, private TLogPumpHost {
  Q_OBJECT

 public:
  // Builds the window from its design and runs FormCreate; an exception from
  // it is shown in the standard error box and the window stays idle.
  explicit TMainForm(const TRelaySettings& mapped_port = TRelaySettings{});

  // Components.
  TRelayServer& MappedPort = core_.MappedPort;
  TLogBox* Log;

  // Handlers.
  void FormCreate() { core_.FormCreate(); }
  void MappedPortConnect(TRelayConnection& connection) { core_.MappedPortConnect(connection); }
  void LogKeyDown(QPlainTextEdit* sender, int key, TShiftState shift);

  // The window logic: the log's door, its pump, the switch-off.
  TMainFormCore& Core() { return core_; }

  // Whether the window is still being brought to its first place, frame
  // included; once there, it is the user's to move and size.
  bool Placing() const;

 protected:
  // The frame the window manager has reported (ReportedFrame); none while it
  // has reported nothing yet.
  virtual std::optional<QMargins> ReportedFrame() const;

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

  // The log pump's host.
  bool PostWake() override;
  bool ScheduleRun(std::chrono::milliseconds delay) override;

  TQtLogView log_view_;
  QTimer run_timer_;                  // the log pump's next run
  bool placed_ = false;               // placed on the desktop at first show
  QTimer settle_timer_;               // places it again until it stands at its place
  int steady_ticks_ = 0;              // ticks the window has stood at its place
  QElapsedTimer placing_with_frame_;  // since a sane frame was first known
  // Last: built over the parts above, it switches off before they go.
  TMainFormCore core_;
};

// The keys held with a key press, of Qt's modifiers.
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers);

// The window's outer rectangle of the design, in screen coordinates, on a
// desktop of `dpi` dots per inch whose primary screen has the geometry
// `primary` and whose screens together span `desktop`: the design size at
// that resolution, centred on the whole desktop, measured from the primary
// screen's top-left corner, never above or left of it.
QRect DesignRectOn(const QRect& primary, const QRect& desktop, double dpi);

}  // namespace dbtap
