// What every platform's form shares: the shell contract StartForm requires,
// switching off first when the form goes and in order when it closes, and the
// log's hand-off outliving the form for the relay threads still finishing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/core/LogHandOff.h"
#include "app/core/MainFormCore.h"
#include "tests/app/core/TextLogView.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/LoopbackSockets.h"
#include "tests/support/RequestBytes.h"
#include "tests/support/TestData.h"

using namespace dbtap;
using namespace dbtap::test;
using namespace std::chrono_literals;

namespace {

// The window's host, never taking a line: wake-ups are taken as sent and
// nothing comes of them. `AtEnd` runs when it goes.
class TQuietHost final : public TLogPumpHost {
 public:
  ~TQuietHost() override {
    if (AtEnd) AtEnd();
  }
  bool PostWake() override { return true; }
  bool ScheduleRun(std::chrono::milliseconds) override { return true; }
  std::function<void()> AtEnd;
};

// The form's design settings, listening on a port the system picks and
// relaying to `mapped_port` on this machine.
TRelaySettings LoopbackRelay(std::uint16_t mapped_port = 9) {
  TRelaySettings settings = TRelaySettings{};
  settings.DefaultPort = 0;
  settings.MappedPort = mapped_port;
  return settings;
}

// A form as a platform writes it: its log control with its view, the pump's
// host, and the core last, built over them; the handlers; no destructor of
// its own. The log control is the view itself.
class TShell {
 public:
  explicit TShell(const TRelaySettings& settings = LoopbackRelay())
      : core_(settings, view_, host_) {}

  TRelayServer& MappedPort = core_.MappedPort;
  test::TTextLogView* Log = &view_;

  void FormCreate() { core_.FormCreate(); }
  void MappedPortConnect(TRelayConnection& connection) { core_.MappedPortConnect(connection); }
  void LogKeyDown(test::TTextLogView*, int, TShiftState) {}
  TMainFormCore& Core() { return core_; }

  test::TTextLogView view_;
  TQuietHost host_;

 private:
  TMainFormCore core_;
};

// Shells that each get one part of the contract wrong.
struct TShellParts {
  TRelayServer& MappedPort;
  test::TTextLogView* Log;
  TMainFormCore& Core();
  void FormCreate();
  void MappedPortConnect(TRelayConnection&);
};
struct TKeyHandlerWithoutSender : TShellParts {
  void LogKeyDown(int key, TShiftState shift);
};
struct TKeyHandlerOfAnotherSender : TShellParts {
  void LogKeyDown(int sender, int key, TShiftState shift);
};
struct TKeyHandlerOfPlainBits : TShellParts {  // not the set of keys held
  void LogKeyDown(test::TTextLogView* sender, int key, unsigned shift);
};
struct TLogIsANumber : TShellParts {
  int Log = 0;
  void LogKeyDown(int sender, int key, TShiftState shift);
};
struct TWithoutCore {
  TRelayServer MappedPort;
  test::TTextLogView* Log;
  void FormCreate();
  void MappedPortConnect(TRelayConnection&);
  void LogKeyDown(test::TTextLogView* sender, int key, TShiftState shift);
};
struct TMappedPortOfItsOwn : TKeyHandlerOfPlainBits {
  void LogKeyDown(test::TTextLogView* sender, int key, TShiftState shift);
  int MappedPort = 0;
};
struct TFormCreateTakingArguments : TShellParts {
  void FormCreate(int);
  void LogKeyDown(test::TTextLogView* sender, int key, TShiftState shift);
};

using TErrorBox = void (*)(std::string_view);
static_assert(MainFormShell<TShell, TErrorBox>);
static_assert(!MainFormShell<TKeyHandlerWithoutSender, TErrorBox>);
static_assert(!MainFormShell<TKeyHandlerOfAnotherSender, TErrorBox>);
static_assert(!MainFormShell<TKeyHandlerOfPlainBits, TErrorBox>);
static_assert(!MainFormShell<TLogIsANumber, TErrorBox>);
static_assert(!MainFormShell<TWithoutCore, TErrorBox>);
static_assert(!MainFormShell<TMappedPortOfItsOwn, TErrorBox>);
static_assert(!MainFormShell<TFormCreateTakingArguments, TErrorBox>);
static_assert(!MainFormShell<TShell, void (*)()>);  // an error box that takes no text

}  // namespace

// The relay goes only once the window is off the screen, and a line through
// the door once closing has begun is never shown.
TEST(MainFormCore, SwitchingOffHidesTheWindowBeforeTheRelayGoesAndDropsLateLines) {
  TShell form;
  std::string shown_error;
  StartForm(form, [&](std::string_view what) { shown_error = what; });
  ASSERT_EQ(shown_error, "");
  ASSERT_TRUE(form.MappedPort.Active());

  form.Core().LogSink().AppendLogLine("op_attach");
  form.Core().LogPump().Run();
  ASSERT_EQ(form.view_.Text, "op_attach\r\n");

  bool hidden = false;
  form.Core().SwitchOff([&] {
    hidden = true;
    form.Core().LogSink().AppendLogLine("late");  // closing has begun: dropped
    EXPECT_TRUE(form.MappedPort.Active());
  });
  EXPECT_TRUE(hidden);
  EXPECT_FALSE(form.MappedPort.Active());
  form.Core().LogPump().Run();
  EXPECT_EQ(form.view_.Text, "op_attach\r\n");
}

// The form's parts go after its core, which is built last: destroying the
// form switches the relay off while its log view and pump host still stand,
// with no destructor of the form's own. By the time the host goes, a client
// connected through the relay has found its connection closed.
TEST(MainFormCore, DestroyingTheFormSwitchesOffBeforeItsPartsGo) {
  TLoopbackServer server(Echo);
  auto form = std::make_unique<TShell>(LoopbackRelay(server.Port()));
  StartForm(*form, [](std::string_view what) { ADD_FAILURE() << what; });
  const TFd client = ConnectTo(form->MappedPort.DefaultPort());
  const TBytes request = TRequest().Int(kOpCommit).Int(7);
  ASSERT_TRUE(SendAll(client.Get(), request));
  ASSERT_EQ(ReceiveWithin(client.Get(), request.size(), kSocketTimeout), request);
  std::optional<bool> closed_when_the_host_went;
  form->host_.AtEnd = [&] {
    closed_when_the_host_went = ReadUntilClosed(client.Get(), kSocketTimeout);
  };

  form.reset();
  EXPECT_EQ(closed_when_the_host_went, std::optional<bool>(true));
}

// Relay threads wait at the log's bound while the window takes no lines (it
// is busy, or a modal loop of the system's runs). Closing lets them go before
// the relay is switched off, so the switch-off never waits for them.
TEST(MainFormCore, ClosingDuringATraceFloodTheWindowDoesNotTakeEndsWithinTheBound) {
  TLoopbackServer server(Echo);
  TShell form(LoopbackRelay(server.Port()));
  ASSERT_EQ(form.MappedPort.Settings().ShutdownWait, 5000ms);
  StartForm(form, [](std::string_view what) { ADD_FAILURE() << what; });
  const TLogHandOff& hand_off = *form.Core().LogPump().HandOff();
  // One request a send, each waiting for the one before to come back, so
  // every request is traced: lines of some 30 KB, a few hundred fill the bound.
  const TBytes request = PrepareRequest(5, 3, 3, "SELECT '" + std::string(30000, 'x') + "'").Int(0);
  std::vector<std::thread> clients;  // each sends until its connection ends
  for (int i = 0; i < 4; ++i) {
    clients.emplace_back([&request, port = form.MappedPort.DefaultPort()] {
      const TFd client = ConnectTo(port);
      while (SendAll(client.Get(), request) &&
             ReceiveWithin(client.Get(), request.size(), kSocketTimeout).size() == request.size()) {
      }
    });
  }
  EXPECT_TRUE(WaitUntil([&] { return hand_off.Waiting() > 0; }, 10s)) << "no relay thread waits";

  const auto started = std::chrono::steady_clock::now();
  form.Core().SwitchOff();
  EXPECT_LT(std::chrono::steady_clock::now() - started, kSwitchOffBound);
  for (std::thread& client : clients) client.join();
  EXPECT_LE(hand_off.PeakBytes(), hand_off.BoundBytes());
  EXPECT_EQ(hand_off.Waiting(), 0);
}

namespace {

// What a relayed connection is given in OnConnect, kept instead of installed.
class TCaughtHandler final : public TRelayConnection {
 public:
  void SetIOHandler(std::unique_ptr<TSocketHandler> handler) override {
    handler_ = std::move(handler);
  }
  std::unique_ptr<TSocketHandler> Take() { return std::move(handler_); }

 private:
  std::unique_ptr<TSocketHandler> handler_;
};

// Where the test holds a relay thread, and what the thread found once let go.
struct TGate {
  std::atomic<bool> Holding{false};
  std::atomic<bool> LetGo{false};
  std::atomic<bool> Sent{false};
  std::weak_ptr<TLogHandOff> HandOff;
  std::atomic<bool> HandOffAlive{false};
  std::atomic<std::size_t> LinesHeld{0};  // the hand-off's peak, once traced
};

// The form's own trace connection under a gate: a send holds the relay
// thread until the test lets it go, then goes to the trace connection, which
// sends and traces as it always does.
class TGatedTraceConnection final : public TSocketHandler {
 public:
  TGatedTraceConnection(std::unique_ptr<TSocketHandler> trace, TGate& gate)
      : trace_(std::move(trace)), gate_(gate) {}

  std::ptrdiff_t Send(const std::uint8_t* buffer, std::size_t length) override {
    gate_.Holding = true;
    WaitUntil([&] { return gate_.LetGo.load(); }, 20s);
    trace_->Bind(Socket());
    const std::ptrdiff_t sent = trace_->Send(buffer, length);
    if (const std::shared_ptr<TLogHandOff> alive = gate_.HandOff.lock()) {
      gate_.HandOffAlive = true;
      gate_.LinesHeld = alive->PeakBytes();
    }
    gate_.Sent = true;
    return sent;
  }

 private:
  std::unique_ptr<TSocketHandler> trace_;
  TGate& gate_;
};

}  // namespace

// A relay thread in the form's own trace connection holds on past the
// switch-off's wait and is let go; the form and its log are destroyed. Let
// go, the thread sends its request and traces it: its trace connection has
// kept the log's hand-off alive (no use after free, which the sanitizer
// builds would report), the hand-off is closed so the lines are dropped, and
// the hand-off goes with the thread's last reference.
TEST(MainFormCore, ATraceConnectionLetGoAtTheDeadlineTracesSafelyAfterTheForm) {
  std::atomic<std::size_t> received{0};
  TLoopbackServer server([&](int fd) {
    std::uint8_t chunk[4096];
    for (std::ptrdiff_t n; (n = Receive(fd, chunk, sizeof chunk)) > 0;) received += n;
  });
  TRelaySettings settings = LoopbackRelay(server.Port());
  settings.ShutdownWait = 200ms;  // let go soon
  auto form = std::make_unique<TShell>(settings);
  TGate gate;
  gate.HandOff = form->Core().LogPump().HandOff();
  form->MappedPort.OnConnect = [&gate, &core = *form](TRelayConnection& connection) {
    TCaughtHandler caught;
    core.MappedPortConnect(caught);
    connection.SetIOHandler(std::make_unique<TGatedTraceConnection>(caught.Take(), gate));
  };
  form->FormCreate();
  const TFd client = ConnectTo(form->MappedPort.DefaultPort());
  const TBytes request = AttachRequest("/after/the/form.fdb");
  ASSERT_TRUE(SendAll(client.Get(), request));
  ASSERT_TRUE(WaitUntil([&] { return gate.Holding.load(); }, 5s));

  form.reset();
  EXPECT_FALSE(gate.HandOff.expired()) << "nothing keeps the log's hand-off for the relay thread";
  gate.LetGo = true;
  ASSERT_TRUE(WaitUntil([&] { return gate.Sent.load(); }, 5s));
  EXPECT_TRUE(WaitUntil([&] { return received == request.size(); }, 5s));
  EXPECT_TRUE(gate.HandOffAlive);
  EXPECT_EQ(gate.LinesHeld, 0u) << "lines traced after the form was gone were kept";
  EXPECT_TRUE(ReadUntilClosed(client.Get(), 5s));
  EXPECT_TRUE(WaitUntil([&] { return gate.HandOff.expired(); }, 5s));
}
