// The real window: its design, the error box of a failed start, closing with
// clients connected, and a trace that travels from a client through the relay
// into the log.
#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/qt/ExceptionBox.h"
#include "app/qt/RunningProgramTitle.h"
#include "relay/hook/SocketHandler.h"
#include "tests/app/qt/FormFixture.h"
#include "tests/support/LoopbackSockets.h"
#include "tests/support/RequestBytes.h"
#include "tests/support/TestData.h"

using namespace dbtap;
using namespace dbtap::test;
using namespace std::chrono_literals;

namespace {

// What a modal message box showed; the catcher closes it with its OK button.
struct TShownBox {
  bool Seen = false;
  QString Title;
  QString Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QList<QAbstractButton*>::size_type Buttons = 0;
  bool HasOk = false;
};

class TBoxCatcher {
 public:
  TBoxCatcher() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      shown_ = {true,        box->windowTitle(),    box->text(),
                box->icon(), box->buttons().size(), box->button(QMessageBox::Ok) != nullptr};
      timer_.stop();
      box->button(QMessageBox::Ok)->click();
    });
    timer_.start();
  }
  const TShownBox& Shown() const { return shown_; }

 private:
  QTimer timer_;
  TShownBox shown_;
};

// What the stand-in server answers: an op_response, all zeros.
const TBytes kResponse = TRequest().Int(kOpResponse).Int(0).Int(0).Int(0);

}  // namespace

class TFormTests : public QObject {
  Q_OBJECT

 private slots:
  void Design();
  void Icon();
  void TitleOfTheRunningProgram();
  void BindFailureShowsTheBoxAndLeavesAnIdleWindow();
  void TheErrorBoxShowsTheTextByTheFullStopRuleLineByLine();
  void ClosingEndsEveryConnectionWithinTheBound();
  void ClosingDuringAFloodEndsWithinTheBound();
  void ClosingHidesTheWindowBeforeTheRelayGoesOff();
  void ClosingWithAThreadStuckInItsSendEndsAtTheDesignBound();
  void TraceTravelsFromClientToLog();
};

void TFormTests::Design() {
  auto form = MakeTestForm();
  form->show();
  QVERIFY(QTest::qWaitForWindowExposed(form.get()));

  QCOMPARE(form->windowTitle(), QString("MainForm"));
  const QScreen& screen = *QGuiApplication::primaryScreen();
  const double scale = screen.logicalDotsPerInchY() / 96.0;
  const QSize outer(qRound(389 * scale), qRound(268 * scale));
  QCOMPARE(form->frameGeometry().size(), outer);
  const QRect desktop = screen.virtualGeometry();
  QCOMPARE(form->frameGeometry().topLeft(),
           screen.geometry().topLeft() + QPoint(qMax(0, (desktop.width() - outer.width()) / 2),
                                                qMax(0, (desktop.height() - outer.height()) / 2)));
  const Qt::WindowFlags flags = form->windowFlags();
  QVERIFY(flags.testFlags(Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint));
  QCOMPARE(form->palette().color(QPalette::Window), form->palette().color(QPalette::Button));
  QCOMPARE(form->font().pointSize(), 8);
  QCOMPARE(form->font().families().first(), QString("MS Sans Serif"));

  QPlainTextEdit& log = *form->Log;
  QCOMPARE(log.font(), form->font());
  QCOMPARE(log.geometry(), form->rect());
  QVERIFY(!log.isReadOnly());
  QCOMPARE(log.lineWrapMode(), QPlainTextEdit::NoWrap);
  QCOMPARE(log.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  QCOMPARE(log.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  QCOMPARE(log.maximumBlockCount(), 0);
  QVERIFY(log.isUndoRedoEnabled());
  QVERIFY(log.toPlainText().isEmpty());
  for (QWidget* child : form->findChildren<QWidget*>())
    if (child->focusPolicy() != Qt::NoFocus) QCOMPARE(child, &log);
  form->activateWindow();
  QTRY_VERIFY(log.hasFocus());

  form->resize(form->size() * 2);  // the log follows the window's size
  QTRY_COMPARE(log.geometry(), form->rect());
}

void TFormTests::Icon() {
  const QImage image(":/dbtap/dbtap.png");
  QCOMPARE(image.size(), QSize(32, 32));
  QCOMPARE(image.format(), QImage::Format_Indexed8);
  QVERIFY(image.colorCount() <= 16);
  auto form = MakeTestForm();
  QVERIFY(form->windowIcon().availableSizes().contains(QSize(32, 32)));
}

void TFormTests::TitleOfTheRunningProgram() {
  QCOMPARE(RunningProgramTitle(), QString("app_form_tests"));
}

// A second copy of the program: the port is taken by another listener.
void TFormTests::BindFailureShowsTheBoxAndLeavesAnIdleWindow() {
  TFd first_copy = ListenLoopback();
  QVERIFY(first_copy.Valid());
  TRelaySettings settings = TestRelaySettings();
  settings.DefaultPort = BoundPort(first_copy.Get());

  TBoxCatcher catcher;
  TMainForm form(settings);
  const TShownBox& box = catcher.Shown();
  QVERIFY(box.Seen);
  QCOMPARE(box.Text, QString("Could not bind socket. Address and port are already in use."));
  QCOMPARE(box.Title, RunningProgramTitle());
  QCOMPARE(box.Icon, QMessageBox::Critical);
  QCOMPARE(box.Buttons, 1);
  QVERIFY(box.HasOk);

  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QVERIFY(!form.MappedPort.Active());
  QCOMPARE(form.MappedPort.DefaultPort(), 0);

  // There is no retry: once the port is free again, nothing listens there and
  // a client's request reaches no log.
  first_copy.Close();
  QTest::qWait(300);
  const TFd client = ConnectTo(settings.DefaultPort);
  if (client.Valid()) SendAll(client.Get(), TRequest().Int(kOpCommit).Int(1));
  QTest::qWait(300);
  QVERIFY(!client.Valid());
  QVERIFY(LogText(form).isEmpty());
}

// Other failures than the busy port: the box shows the exception's text with
// a full stop added where the rule wants one, its CR LF line breaks as lines.
void TFormTests::TheErrorBoxShowsTheTextByTheFullStopRuleLineByLine() {
  const std::pair<std::string_view, QString> cases[] = {
      {"Socket Error # 13\r\nPermission denied", "Socket Error # 13\nPermission denied."},
      {"Socket Error # 99\r\nCannot assign requested address.",
       "Socket Error # 99\nCannot assign requested address."},
      {"bind failed (closed)", "bind failed (closed)"},
      {"Zugriff verweigert: \xC3\xBC", QString::fromUtf8("Zugriff verweigert: \xC3\xBC.")},
  };
  for (const auto& [what, shown] : cases) {
    TBoxCatcher catcher;
    ShowExceptionBox(nullptr, what);
    QVERIFY(catcher.Shown().Seen);
    QCOMPARE(catcher.Shown().Text, shown);
    QCOMPARE(catcher.Shown().Icon, QMessageBox::Critical);
  }
}

void TFormTests::ClosingEndsEveryConnectionWithinTheBound() {
  constexpr int kClients = 3;
  const TFd server = ListenLoopback();
  auto form = MakeTestForm(BoundPort(server.Get()));
  form->show();
  QVERIFY(form->MappedPort.Active());

  std::vector<TFd> clients;
  std::vector<TFd> server_sides;
  for (int i = 0; i < kClients; ++i) {
    const TBytes connect_cut_short = TRequest().Int(kOpConnect).Int(i);
    clients.push_back(ConnectTo(form->MappedPort.DefaultPort()));
    QVERIFY(clients.back().Valid());
    QVERIFY(SendAll(clients.back().Get(), connect_cut_short));
    server_sides.push_back(AcceptWithin(server.Get(), 5s));
    QVERIFY(server_sides.back().Valid());
    QVERIFY(ReceiveWithin(server_sides.back().Get(), 8, 5s) == connect_cut_short);
  }
  QTRY_COMPARE(form->Log->document()->lineCount(), 2 * kClients + 1);
  const std::uint16_t relay_port = form->MappedPort.DefaultPort();

  QElapsedTimer clock;
  clock.start();
  QVERIFY(form->close());
  QVERIFY2(clock.elapsed() < 5000 + 1000, qPrintable(QString::number(clock.elapsed())));
  for (const TFd& client : clients) QVERIFY(ReadUntilClosed(client.Get(), 2s));
  for (const TFd& server_side : server_sides) QVERIFY(ReadUntilClosed(server_side.Get(), 2s));
  QVERIFY(!ConnectTo(relay_port).Valid());  // nothing listens any more

  // Closing has begun: late lines are dropped without waiting.
  const QString shown = LogText(*form);
  form->Core().LogSink().AppendLogLine("op_detach");
  QTest::qWait(50);
  QCOMPARE(LogText(*form), shown);
}

// kClients prepare long statements, one request per block, faster than the
// window can show them, so relay threads wait at the hand-off's bound when the
// user closes the window.
void TFormTests::ClosingDuringAFloodEndsWithinTheBound() {
  constexpr int kClients = 4;
  const TFd server = ListenLoopback();
  auto form = MakeTestForm(BoundPort(server.Get()));
  form->show();
  const TLogHandOff& hand_off = *form->Core().LogPump().HandOff();
  const TBytes request = PrepareRequest(5, 3, 3, "SELECT '" + std::string(4000, 'x') + "'").Int(0);

  std::vector<std::thread> peers;
  std::atomic<int> clients_ended{0};
  for (int i = 0; i < kClients; ++i) {
    peers.emplace_back([&] {  // the server: answers every request until closed
      const TFd server_side = AcceptWithin(server.Get(), 5s);
      while (ReceiveWithin(server_side.Get(), request.size(), 10s).size() == request.size() &&
             SendAll(server_side.Get(), kResponse)) {
      }
    });
    peers.emplace_back([&, port = form->MappedPort.DefaultPort()] {
      const TFd client = ConnectTo(port);
      while (SendAll(client.Get(), request) &&
             ReceiveWithin(client.Get(), kResponse.size(), 10s).size() == kResponse.size()) {
      }
      ++clients_ended;
    });
  }
  QVERIFY(QTest::qWaitFor([&] { return hand_off.PeakBytes() > hand_off.BoundBytes() / 2; }, 10000));

  QElapsedTimer clock;
  clock.start();
  QVERIFY(form->close());
  QVERIFY2(clock.elapsed() < 5000 + 1000, qPrintable(QString::number(clock.elapsed())));
  QVERIFY(QTest::qWaitFor([&] { return clients_ended == kClients; }, 5000));
  for (std::thread& peer : peers) peer.join();
  QVERIFY(hand_off.PeakBytes() <= hand_off.BoundBytes());
}

// Switching the relay off may take a while: the window must not stand there
// unpainted meanwhile. It is hidden while the relay is still on.
void TFormTests::ClosingHidesTheWindowBeforeTheRelayGoesOff() {
  auto form = MakeTestForm();
  form->show();
  QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  QVERIFY(form->MappedPort.Active());
  std::optional<bool> relay_on_when_hidden;
  connect(form->windowHandle(), &QWindow::visibleChanged, this, [&](bool visible) {
    if (!visible && !relay_on_when_hidden) relay_on_when_hidden = form->MappedPort.Active();
  });
  QVERIFY(form->close());
  QCOMPARE(relay_on_when_hidden, std::optional<bool>(true));
  QVERIFY(!form->MappedPort.Active());
}

// A handler whose send does not return until it is let go (or 20 s passed).
class TStuckHandler : public TSocketHandler {
 public:
  TStuckHandler(std::atomic<bool>& stuck, std::atomic<bool>& release)
      : stuck_(stuck), release_(release) {}

  std::ptrdiff_t Send(const std::uint8_t* buffer, std::size_t length) override {
    stuck_ = true;
    WaitUntil([&] { return release_.load(); }, 20s);
    return TSocketHandler::Send(buffer, length);
  }

 private:
  std::atomic<bool>& stuck_;
  std::atomic<bool>& release_;
};

// The relay's design values, 5000 ms of waiting at most: a relay thread stuck
// in its send holds the closing window that long and no longer. The window
// goes while the thread is still stuck; let go, the thread closes its
// connection.
void TFormTests::ClosingWithAThreadStuckInItsSendEndsAtTheDesignBound() {
  const TFd server = ListenLoopback();
  auto form = MakeTestForm(BoundPort(server.Get()));
  QCOMPARE(form->MappedPort.Settings().ShutdownWait, TRelaySettings{}.ShutdownWait);
  QCOMPARE(TRelaySettings{}.ShutdownWait, 5000ms);
  std::atomic<bool> stuck{false}, release{false};
  form->MappedPort.SetActive(false);
  form->MappedPort.OnConnect = [&](TRelayConnection& connection) {
    connection.SetIOHandler(std::make_unique<TStuckHandler>(stuck, release));
  };
  form->MappedPort.SetActive(true);
  form->show();
  const TFd client = ConnectTo(form->MappedPort.DefaultPort());
  QVERIFY(SendAll(client.Get(), TRequest().Int(kOpCommit).Int(7)));
  QVERIFY(QTest::qWaitFor([&] { return stuck.load(); }, 5000));

  QElapsedTimer clock;
  clock.start();
  QVERIFY(form->close());
  const qint64 took = clock.elapsed();
  QVERIFY2(took >= 5000 - 250 && took < 5000 + 1000, qPrintable(QString::number(took)));
  QVERIFY(!form->MappedPort.Active());
  form.reset();
  QVERIFY(stuck && !release);
  release = true;
  QVERIFY(ReadUntilClosed(client.Get(), 5s));
}

void TFormTests::TraceTravelsFromClientToLog() {
  const TFd server = ListenLoopback();
  auto form = MakeTestForm(BoundPort(server.Get()));
  form->show();
  const TFd client = ConnectTo(form->MappedPort.DefaultPort());
  QVERIFY(client.Valid());
  const TFd server_side = AcceptWithin(server.Get(), 5s);
  QVERIFY(server_side.Valid());

  // op_prepare_statement: transaction 5, statement 3, dialect 3, the SQL text,
  // then what a client sends after it (item list, buffer length).
  const TBytes request =
      PrepareRequest(5, 3, 3, "SELECT 1 FROM RDB$DATABASE").String("\x15\x04").Int(1024);
  QVERIFY(SendAll(client.Get(), request));
  QVERIFY(ReceiveWithin(server_side.Get(), request.size(), 5s) == request);
  QVERIFY(SendAll(server_side.Get(), kResponse));
  QVERIFY(ReceiveWithin(client.Get(), kResponse.size(), 5s) == kResponse);

  QTRY_COMPARE(LogText(*form), QString("op_prepare_statement\n"
                                       "\tTRHandle: 5\n"
                                       "\tSTHandle: 3\n"
                                       "\tDialect :3\n"
                                       "\tSQL: SELECT 1 FROM RDB$DATABASE\n"));
}

QTEST_MAIN(TFormTests)
#include "FormTest.moc"
