#include "Unit1.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStringList>
#include <QVBoxLayout>
#include <QWindow>

#include "ExceptionBox.h"
#include "FirstShowPlacement.h"
#include "FormStart.h"
#include "LogTraceConnection.h"

namespace dbtap {

TMainForm* MainForm = nullptr;

namespace {

// The program's icon, from the resource compiled in.
constexpr std::string_view Icon = ":/dbtap/dbtap.png";

QString DesignText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QFont DesignFont() {
  QStringList families;
  for (std::string_view family : MainFormDesign.FontFamilies) families << DesignText(family);
  QFont font;
  font.setFamilies(families);
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(MainFormDesign.FontPoints);
  return font;
}

int Scaled(int designPixels, const QScreen& screen) {
  return ScaledToDpi(designPixels, screen.logicalDotsPerInchY());
}

// How the window follows its frame after the first show: checked every tick,
// done once it has stood at its place for a few ticks, given up after the
// limit (a window manager that never answers, or none at all).
constexpr std::chrono::milliseconds kSettleTick{20};
constexpr int kSteadyTicks = 5;
constexpr std::chrono::milliseconds kSettleLimit{5000};

}  // namespace

TMainForm::TMainForm(const TRelaySettings& mappedPort)
    : MappedPort(mappedPort), Log(new TLogBox(this)), logView_(*Log), logPump_(logView_, *this) {
  MainForm = this;
  runTimer_.setSingleShot(true);
  connect(&runTimer_, &QTimer::timeout, this, [this] { logPump_.Run(); });
  connect(&settleTimer_, &QTimer::timeout, this, [this] { SettleOnDesktop(); });
  ApplyDesign();
  CreateLog();
  StartForm(*this, [](std::string_view what) { ShowExceptionBox(what); });
}

TMainForm::~TMainForm() {
  SwitchOff();
  if (MainForm == this) MainForm = nullptr;
}

void TMainForm::ApplyDesign() {
  setWindowTitle(DesignText(MainFormDesign.Caption));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setWindowIcon(QIcon(DesignText(Icon)));
  setFont(DesignFont());
  QPalette buttonFace = palette();
  buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
  setPalette(buttonFace);
  setAutoFillBackground(true);
  if (const QRect outer = DesignRect(); !outer.isEmpty()) resize(outer.size());
}

void TMainForm::CreateLog() {
  Log->setReadOnly(LogDesign.ReadOnly);
  Log->setLineWrapMode(LogDesign.WrapLines ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  const Qt::ScrollBarPolicy bars =
      LogDesign.BothScrollBars ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded;
  Log->setHorizontalScrollBarPolicy(bars);
  Log->setVerticalScrollBarPolicy(bars);
  Log->setTabStopDistance(LogDesign.TabStopCharacters *
                          QFontMetricsF(Log->font()).averageCharWidth());
  Log->installEventFilter(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Log);
  if (LogDesign.OnlyFocusableControl) setFocusProxy(Log);
  Log->setFocus();
}

void TMainForm::FormCreate() {
  MappedPort.SetActive(true);
}

void TMainForm::MappedPortConnect(TRelayConnection& connection) {
  connection.SetIOHandler(std::make_unique<TLogTraceConnection>(logPump_.HandOff()));
}

void TMainForm::LogKeyDown(QPlainTextEdit& sender, int key, Qt::KeyboardModifiers shift) {
  const Qt::KeyboardModifiers shiftAltCtrl =
      Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier;
  if (key == Qt::Key_A && (shift & shiftAltCtrl) == Qt::ControlModifier) sender.selectAll();
}

void TMainForm::AppendLogLine(std::string_view text) {
  logPump_.HandOff()->AppendLogLine(text);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Log && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    LogKeyDown(*Log, key->key(), key->modifiers());
  }
  return QWidget::eventFilter(watched, event);  // the key goes on to the box
}

void TMainForm::showEvent(QShowEvent* event) {
  if (!placed_) {
    placed_ = true;
    PlaceOnDesktop();
    settling_.start();
    settleTimer_.start(kSettleTick);
  }
  QWidget::showEvent(event);
}

// The window's outer rectangle of the design, in screen coordinates: the
// design size at the screen's resolution, centred on the whole desktop
// spanning all monitors, measured from the primary monitor's top-left corner,
// never above or left of it.
QRect TMainForm::DesignRect() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {};
  const QSize outer(Scaled(MainFormDesign.Width, *screen), Scaled(MainFormDesign.Height, *screen));
  const QRect desktop = screen->virtualGeometry();
  const TWindowPosition position =
      FirstShowPosition(desktop.width(), desktop.height(), outer.width(), outer.height());
  return {screen->geometry().topLeft() + QPoint(position.Left, position.Top), outer};
}

// The frame the window manager reports now, when it fits in the outer size.
std::optional<QMargins> TMainForm::KnownFrame(const QSize& outer) const {
  const QWindow* window = windowHandle();
  if (window == nullptr) return std::nullopt;
  const QMargins frame = window->frameMargins();
  if (!FrameFits({frame.left(), frame.top(), frame.right(), frame.bottom()}, outer.width(),
                 outer.height()))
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
// included, for a few ticks, it is placed again whenever it is elsewhere; the
// user's own moving and sizing comes later, and a maximised or minimised
// window is left as it is.
void TMainForm::SettleOnDesktop() {
  const QRect wanted = DesignRect();
  const std::optional<QMargins> frame = KnownFrame(wanted.size());
  if (windowState() != Qt::WindowNoState || settling_.hasExpired(kSettleLimit.count())) {
    settleTimer_.stop();
    return;
  }
  if (!frame) return;
  if (windowHandle()->geometry().marginsAdded(*frame) == wanted) {
    // Without a frame reported yet the window manager may still come.
    if (!frame->isNull() && ++steadyTicks_ >= kSteadyTicks) settleTimer_.stop();
    return;
  }
  steadyTicks_ = 0;
  PlaceOnDesktop();
}

bool TMainForm::PostWake() {
  return QMetaObject::invokeMethod(
      this, [this] { logPump_.Wake(); }, Qt::QueuedConnection);
}

bool TMainForm::ScheduleRun(std::chrono::milliseconds delay) {
  runTimer_.start(delay);
  return true;
}

// Switching the relay off may take up to its shutdown wait; the window is
// hidden first, so that it never stands there unpainted meanwhile, and it is
// destroyed only after the relay is off.
void TMainForm::closeEvent(QCloseEvent* event) {
  logPump_.Close();  // nothing of the log runs while the window goes
  hide();
  QGuiApplication::sync();
  SwitchOff();
  QWidget::closeEvent(event);
}

// Closing has begun: lines still arriving are dropped, so no relay thread
// waits on the log, and the relay is switched off before the window goes.
void TMainForm::SwitchOff() {
  logPump_.Close();
  runTimer_.stop();
  MappedPort.SetActive(false);
}

}  // namespace dbtap
