#include "app/qt/Unit1.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStringList>
#include <QVBoxLayout>
#include <QWindow>

#include "app/core/FirstShowPlacement.h"
#include "app/qt/ExceptionBox.h"
#include "app/qt/WindowFrame.h"

namespace dbtap {

namespace {

// The program's icon, from the resource compiled in.
constexpr std::string_view kIcon = ":/dbtap/dbtap.png";

QString DesignText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QFont DesignFont() {
  QStringList families;
  for (std::string_view family : kMainFormDesign.FontFamilies) families << DesignText(family);
  QFont font;
  font.setFamilies(families);
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(kMainFormDesign.FontPoints);
  return font;
}

// How the window follows its frame after the first show: checked every tick,
// done once it has stood at its place, frame included, for a few ticks. No
// time limit ends it before a frame is known: a busy machine may report the
// frame many seconds late. Once one is, a window manager that keeps the
// window elsewhere (a tiling one) has the last word after a while, so that
// the two never fight for the window's place.
constexpr std::chrono::milliseconds kSettleTick{20};
constexpr int kSteadyTicks = 5;
constexpr std::chrono::milliseconds kPlacingWithFrame{5000};

}  // namespace

TMainForm::TMainForm(const TRelaySettings& mapped_port)
    : Log(new TLogBox(this)), log_view_(*Log), core_(mapped_port, log_view_, *this) {
  run_timer_.setSingleShot(true);
  connect(&run_timer_, &QTimer::timeout, this, [this] { core_.LogPump().Run(); });
  connect(&settle_timer_, &QTimer::timeout, this, [this] { SettleOnDesktop(); });
  ApplyDesign();
  CreateLog();
  StartForm(*this, [](std::string_view what) { ShowExceptionBox(nullptr, what); });
}

void TMainForm::ApplyDesign() {
  setWindowTitle(DesignText(kMainFormDesign.Caption));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setWindowIcon(QIcon(DesignText(kIcon)));
  setFont(DesignFont());
  QPalette button_face = palette();
  button_face.setColor(QPalette::Window, button_face.color(QPalette::Button));
  setPalette(button_face);
  setAutoFillBackground(true);
  if (const QRect outer = DesignRect(); !outer.isEmpty()) resize(outer.size());
}

void TMainForm::CreateLog() {
  Log->setReadOnly(kLogDesign.ReadOnly);
  Log->setLineWrapMode(kLogDesign.WrapLines ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  const Qt::ScrollBarPolicy bars =
      kLogDesign.BothScrollBars ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded;
  Log->setHorizontalScrollBarPolicy(bars);
  Log->setVerticalScrollBarPolicy(bars);
  Log->setTabStopDistance(kLogDesign.TabStopCharacters *
                          QFontMetricsF(Log->font()).averageCharWidth());
  Log->installEventFilter(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Log);
  if (kLogDesign.OnlyFocusableControl) setFocusProxy(Log);
  Log->setFocus();
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers) {
  return static_cast<TShiftState>((modifiers.testFlag(Qt::ShiftModifier) ? kShift : 0u) |
                                  (modifiers.testFlag(Qt::AltModifier) ? kAlt : 0u) |
                                  (modifiers.testFlag(Qt::ControlModifier) ? kCtrl : 0u));
}

void TMainForm::LogKeyDown(QPlainTextEdit* sender, int key, TShiftState shift) {
  if (SelectsWholeLog(key, shift)) sender->selectAll();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Log && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    LogKeyDown(Log, key->key(), ShiftStateOf(key->modifiers()));
  }
  return QWidget::eventFilter(watched, event);  // the key goes on to the box
}

void TMainForm::showEvent(QShowEvent* event) {
  if (!placed_) {
    placed_ = true;
    PlaceOnDesktop();
    settle_timer_.start(kSettleTick);
  }
  QWidget::showEvent(event);
}

QRect DesignRectOn(const QRect& primary, const QRect& desktop, double dpi) {
  const TWindowRect outer = FirstShowRect(desktop.width(), desktop.height(), dpi);
  return {primary.topLeft() + QPoint(outer.Left, outer.Top), QSize(outer.Width, outer.Height)};
}

QRect TMainForm::DesignRect() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {};
  return DesignRectOn(screen->geometry(), screen->virtualGeometry(), screen->logicalDotsPerInchY());
}

std::optional<QMargins> TMainForm::ReportedFrame() const {
  const QWindow* window = windowHandle();
  if (window == nullptr) return std::nullopt;
  return dbtap::ReportedFrame(*window);
}

// The frame the window manager has reported, when it fits in the outer size.
std::optional<QMargins> TMainForm::KnownFrame(const QSize& outer) const {
  const std::optional<QMargins> frame = ReportedFrame();
  if (!frame || !FrameFits({frame->left(), frame->top(), frame->right(), frame->bottom()},
                           outer.width(), outer.height()))
    return std::nullopt;
  return frame;
}

// The design size is the outer one: the frame, once the window manager has
// reported a sane one, comes out of the client area, never before.
void TMainForm::PlaceOnDesktop() {
  const QRect outer = DesignRect();
  if (outer.isEmpty()) return;
  resize(outer.size().shrunkBy(KnownFrame(outer.size()).value_or(QMargins())));
  move(outer.topLeft());
}

// A window manager frames the window some time after it is first shown, and
// reports the frame's size later still, in no fixed order with the events the
// window gets. Until the window has stood at its design rectangle, frame
// included, for a few ticks, it is placed again whenever it is elsewhere; then
// it is left to the user, who moves and sizes it freely. A maximised or
// minimised window is left as it is, and so is one that the window manager
// still keeps elsewhere a while after the frame was known.
void TMainForm::SettleOnDesktop() {
  if (windowState() != Qt::WindowNoState) {
    settle_timer_.stop();
    return;
  }
  const QRect wanted = DesignRect();
  const std::optional<QMargins> frame = KnownFrame(wanted.size());
  if (!frame) return;  // not reported yet
  if (!placing_with_frame_.isValid()) placing_with_frame_.start();
  if (placing_with_frame_.hasExpired(kPlacingWithFrame.count())) {
    settle_timer_.stop();
    return;
  }
  if (windowHandle()->geometry().marginsAdded(*frame) == wanted) {
    if (++steady_ticks_ >= kSteadyTicks) settle_timer_.stop();
    return;
  }
  steady_ticks_ = 0;
  PlaceOnDesktop();
}

bool TMainForm::Placing() const {
  return settle_timer_.isActive();
}

bool TMainForm::PostWake() {
  return QMetaObject::invokeMethod(
      this, [this] { core_.LogPump().Wake(); }, Qt::QueuedConnection);
}

bool TMainForm::ScheduleRun(std::chrono::milliseconds delay) {
  run_timer_.start(delay);
  return true;
}

void TMainForm::closeEvent(QCloseEvent* event) {
  core_.SwitchOff([this] {
    hide();
    QGuiApplication::sync();
  });
  QWidget::closeEvent(event);
}

}  // namespace dbtap
