#include "Unit1.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStringList>
#include <QVBoxLayout>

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

}  // namespace

TMainForm::TMainForm(const TRelaySettings& mappedPort)
    : MappedPort(mappedPort), Log(new TLogBox(this)), logView_(*Log), logPump_(logView_, *this) {
  MainForm = this;
  runTimer_.setSingleShot(true);
  connect(&runTimer_, &QTimer::timeout, this, [this] { logPump_.Run(); });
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
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    resize(Scaled(MainFormDesign.Width, *screen), Scaled(MainFormDesign.Height, *screen));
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
  if (!placed_) PlaceOnDesktop();
  QWidget::showEvent(event);
}

// A window manager frames the window only after it is shown; once it has
// moved or activated the window the frame's size is known, and the window is
// placed once more so that its outer size is the design's.
bool TMainForm::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  const bool framed = event->type() == QEvent::Move || event->type() == QEvent::WindowActivate;
  if (framed && placed_ && !framePlaced_ && frameGeometry().size() != size()) PlaceOnDesktop();
  return handled;
}

// Centred on the whole desktop spanning all monitors, measured from the
// primary monitor's top-left corner, never above or left of it. The design
// size is the outer one, so the frame (when the platform already knows it)
// comes out of the client area.
void TMainForm::PlaceOnDesktop() {
  placed_ = true;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QSize outer(Scaled(MainFormDesign.Width, *screen), Scaled(MainFormDesign.Height, *screen));
  const QSize frame = frameGeometry().size() - size();
  framePlaced_ = framePlaced_ || !frame.isNull();
  resize(outer - frame);
  const QRect desktop = screen->virtualGeometry();
  const TWindowPosition position =
      FirstShowPosition(desktop.width(), desktop.height(), outer.width(), outer.height());
  move(screen->geometry().topLeft() + QPoint(position.Left, position.Top));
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
