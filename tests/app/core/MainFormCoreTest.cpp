// What every platform's form shares: the shell contract StartForm requires,
// and the order of switching off.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include "MainFormCore.h"
#include "TextLogView.h"

using namespace dbtap;

namespace {

class TQuietHost final : public TLogPumpHost {
 public:
  bool PostWake() override { return true; }
  bool ScheduleRun(std::chrono::milliseconds) override { return true; }
};

TRelaySettings LoopbackRelay() {
  TRelaySettings settings = MappedPortSettings();
  settings.DefaultPort = 0;  // the system picks a free port
  settings.MappedPort = 9;
  return settings;
}

// A form as a platform writes it: the core, its log view and host, a log
// control and its key handler.
class TShell : public TMainFormCore {
 public:
  TShell() : TMainFormCore(LoopbackRelay(), view_, host_) {}
  ~TShell() { SwitchOff(); }
  void LogKeyDown(int) {}
  int Log = 0;
  using TMainFormCore::Pump;
  using TMainFormCore::SwitchOff;
  test::TTextLogView view_;
  TQuietHost host_;
};

// Forms that each lack one part a shell must have.
struct TWithoutCore {
  TRelayServer MappedPort;
  int Log = 0;
  void FormCreate();
  void MappedPortConnect(TRelayConnection&);
  void LogKeyDown(int);
};
struct TWithoutLog : TMainFormCore {
  void LogKeyDown(int);
};
struct TWithoutKeyHandler : TMainFormCore {
  int Log = 0;
};

using TErrorBox = void (*)(std::string_view);
static_assert(MainFormShell<TShell, TErrorBox>);
static_assert(!MainFormShell<TWithoutCore, TErrorBox>);
static_assert(!MainFormShell<TWithoutLog, TErrorBox>);
static_assert(!MainFormShell<TWithoutKeyHandler, TErrorBox>);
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

  form.LogSink().AppendLogLine("op_attach");
  form.Pump().Run();
  ASSERT_EQ(form.view_.Text, "op_attach\r\n");

  bool hidden = false;
  form.SwitchOff([&] {
    hidden = true;
    form.LogSink().AppendLogLine("late");  // closing has begun: dropped
    EXPECT_TRUE(form.MappedPort.Active());
  });
  EXPECT_TRUE(hidden);
  EXPECT_FALSE(form.MappedPort.Active());
  form.Pump().Run();
  EXPECT_EQ(form.view_.Text, "op_attach\r\n");
}
