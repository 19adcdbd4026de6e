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
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FormFixture.h"
#include "Loopback.h"
#include "RunningProgramTitle.h"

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

std::string Int32(std::uint32_t value) {
  return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

std::string XdrString(const std::string& text) {
  return Int32(static_cast<std::uint32_t>(text.size())) + text +
         std::string((4 - text.size() % 4) % 4, '\0');
}

}  // namespace

class TFormTests : public QObject {
  Q_OBJECT

 private slots:
  void design();
  void icon();
  void runningProgramTitle();
  void bindFailureShowsTheBoxAndLeavesAnIdleWindow();
  void closingEndsEveryConnectionWithinTheBound();
  void closingDuringAFloodEndsWithinTheBound();
  void closingHidesTheWindowBeforeTheRelayGoesOff();
  void traceTravelsFromClientToLog();
};

void TFormTests::design() {
  auto form = MakeTestForm();
  QCOMPARE(MainForm, form.get());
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

void TFormTests::icon() {
  const QImage image(":/dbtap/dbtap.png");
  QCOMPARE(image.size(), QSize(32, 32));
  QCOMPARE(image.format(), QImage::Format_Indexed8);
  QVERIFY(image.colorCount() <= 16);
  auto form = MakeTestForm();
  QVERIFY(form->windowIcon().availableSizes().contains(QSize(32, 32)));
}

void TFormTests::runningProgramTitle() {
  QCOMPARE(RunningProgramTitle(), QString("app_form_tests"));
}

// A second copy of the program: the port is taken by another listener.
void TFormTests::bindFailureShowsTheBoxAndLeavesAnIdleWindow() {
  const TLoopbackListener firstCopy;
  QVERIFY(firstCopy.Port() != 0);
  TRelaySettings settings = TestRelaySettings();
  settings.DefaultPort = firstCopy.Port();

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
  QCOMPARE(form.MappedPort.ListeningPort(), 0);
  QTest::qWait(100);
  QVERIFY(LogText(form).isEmpty());
}

void TFormTests::closingEndsEveryConnectionWithinTheBound() {
  constexpr int Clients = 3;
  const TLoopbackListener server;
  auto form = MakeTestForm(server.Port());
  form->show();
  QVERIFY(form->MappedPort.Active());

  std::vector<TSocket> clients;
  std::vector<TSocket> serverSides;
  for (int i = 0; i < Clients; ++i) {
    clients.push_back(ConnectLoopback(form->MappedPort.ListeningPort()));
    QVERIFY(clients.back().Valid());
    QVERIFY(clients.back().SendAll(Int32(1) + Int32(i)));  // op_connect, cut short
    serverSides.push_back(server.Accept(5s));
    QVERIFY(serverSides.back().Valid());
    QCOMPARE(serverSides.back().Receive(8, 5s), Int32(1) + Int32(i));
  }
  QTRY_COMPARE(form->Log->document()->lineCount(), 2 * Clients + 1);
  const std::uint16_t relayPort = form->MappedPort.ListeningPort();

  QElapsedTimer clock;
  clock.start();
  QVERIFY(form->close());
  QVERIFY2(clock.elapsed() < 5000 + 1000, qPrintable(QString::number(clock.elapsed())));
  for (const TSocket& client : clients) QVERIFY(client.WaitClosedByPeer(2s));
  for (const TSocket& serverSide : serverSides) QVERIFY(serverSide.WaitClosedByPeer(2s));
  QVERIFY(!ConnectLoopback(relayPort).Valid());  // nothing listens any more

  // Closing has begun: late lines are dropped without waiting.
  const QString shown = LogText(*form);
  form->AppendLogLine("op_detach");
  QTest::qWait(50);
  QCOMPARE(LogText(*form), shown);
}

// Clients prepare long statements, one request per block, faster than the
// window can show them, so relay threads wait at the hand-off's bound when the
// user closes the window.
void TFormTests::closingDuringAFloodEndsWithinTheBound() {
  constexpr int Clients = 4;
  const TLoopbackListener server;
  auto form = MakeTestForm(server.Port());
  form->show();
  const TLogHandOff& handOff = *form->LogPump().HandOff();
  const std::string request = Int32(68) + Int32(5) + Int32(3) + Int32(3) +
                              XdrString("SELECT '" + std::string(4000, 'x') + "'") + Int32(0);
  const std::string reply = Int32(9) + Int32(0) + Int32(0) + Int32(0);

  std::vector<std::thread> peers;
  std::atomic<int> clientsEnded{0};
  for (int i = 0; i < Clients; ++i) {
    peers.emplace_back([&] {  // the server: answers every request until closed
      const TSocket serverSide = server.Accept(5s);
      while (serverSide.Receive(request.size(), 10s).size() == request.size() &&
             serverSide.SendAll(reply)) {
      }
    });
    peers.emplace_back([&, port = form->MappedPort.ListeningPort()] {
      const TSocket client = ConnectLoopback(port);
      while (client.SendAll(request) && client.Receive(reply.size(), 10s).size() == reply.size()) {
      }
      ++clientsEnded;
    });
  }
  QVERIFY(QTest::qWaitFor([&] { return handOff.PeakBytes() > handOff.BoundBytes() / 2; }, 10000));

  QElapsedTimer clock;
  clock.start();
  QVERIFY(form->close());
  QVERIFY2(clock.elapsed() < 5000 + 1000, qPrintable(QString::number(clock.elapsed())));
  QVERIFY(QTest::qWaitFor([&] { return clientsEnded == Clients; }, 5000));
  for (std::thread& peer : peers) peer.join();
  QVERIFY(handOff.PeakBytes() <= handOff.BoundBytes());
}

// Switching the relay off may take a while: the window must not stand there
// unpainted meanwhile. It is hidden while the relay is still on.
void TFormTests::closingHidesTheWindowBeforeTheRelayGoesOff() {
  auto form = MakeTestForm();
  form->show();
  QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  QVERIFY(form->MappedPort.Active());
  std::optional<bool> relayOnWhenHidden;
  connect(form->windowHandle(), &QWindow::visibleChanged, this, [&](bool visible) {
    if (!visible && !relayOnWhenHidden) relayOnWhenHidden = form->MappedPort.Active();
  });
  QVERIFY(form->close());
  QCOMPARE(relayOnWhenHidden, std::optional<bool>(true));
  QVERIFY(!form->MappedPort.Active());
}

void TFormTests::traceTravelsFromClientToLog() {
  const TLoopbackListener server;
  auto form = MakeTestForm(server.Port());
  form->show();
  const TSocket client = ConnectLoopback(form->MappedPort.ListeningPort());
  QVERIFY(client.Valid());
  const TSocket serverSide = server.Accept(5s);
  QVERIFY(serverSide.Valid());

  // op_prepare_statement: transaction 5, statement 3, dialect 3, the SQL text,
  // then what a client sends after it (item list, buffer length).
  const std::string request = Int32(68) + Int32(5) + Int32(3) + Int32(3) +
                              XdrString("SELECT 1 FROM RDB$DATABASE") + XdrString("\x15\x04") +
                              Int32(1024);
  QVERIFY(client.SendAll(request));
  QCOMPARE(serverSide.Receive(request.size(), 5s), request);
  const std::string reply = Int32(9) + Int32(0) + Int32(0) + Int32(0);  // op_response
  QVERIFY(serverSide.SendAll(reply));
  QCOMPARE(client.Receive(reply.size(), 5s), reply);

  QTRY_COMPARE(LogText(*form), QString("op_prepare_statement\n"
                                       "\tTRHandle: 5\n"
                                       "\tSTHandle: 3\n"
                                       "\tDialect :3\n"
                                       "\tSQL: SELECT 1 FROM RDB$DATABASE\n"));
}

QTEST_MAIN(TFormTests)
#include "FormTest.moc"
