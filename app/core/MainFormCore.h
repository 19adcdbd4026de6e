#pragma once

#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <string_view>

#include "app/core/LogPump.h"
#include "app/core/Unit1Design.h"
#include "relay/RelayServer.h"
#include "relay/hook/RelayConnection.h"
#include "trace/LogSink.h"

namespace dbtap {

// What dbtap's window does the same on every platform: the relay it switches
// on when it is created, the trace connection it puts under every relayed
// connection, the log's one door, and the switch-off when closing begins.
// Each platform's TMainForm derives from it and adds the window itself: its
// text box (a TLogView), the wake-ups and timer the log pump needs (a
// TLogPumpHost), applying the design, LogKeyDown and the error box.
//
// The view and the host are the derived form's own parts, built after this
// core; the core only keeps them, and the relay threads that could reach the
// host start with FormCreate, once the form is whole. The form's destructor
// calls SwitchOff first, before its parts go (the core's own destructor
// comes too late for them).
class TMainFormCore {
 public:
  TMainFormCore(const TRelaySettings& mapped_port, TLogView& log_view, TLogPumpHost& log_host);
  ~TMainFormCore();
  TMainFormCore(const TMainFormCore&) = delete;
  TMainFormCore& operator=(const TMainFormCore&) = delete;

  // Components.
  TRelayServer MappedPort;

  // Handlers.
  void FormCreate();
  void MappedPortConnect(TRelayConnection& connection);

  // The log's one door. Whatever adds a line to the log, the tracer under
  // every relayed connection as much as a test or a benchmark, calls this
  // sink's AppendLogLine, from any thread. The sink is the log's bounded
  // hand-off to the main thread (LogHandOff.h says where and how long a relay
  // thread waits); it outlives the form for the relay threads still finishing.
  TLogSink& LogSink() const { return *log_pump_.HandOff(); }

  // The pump that shows the lines handed over (its hand-off's figures).
  const TLogPump& LogPump() const { return log_pump_; }

 protected:
  // The log pump, for the window's host calls (Wake, Run) and its own notes.
  TLogPump& Pump() { return log_pump_; }

  // Closing has begun. The log stops: the lines not shown yet, and every
  // later one, are dropped, so no relay thread waits on it any more. Then
  // `hide` takes the window off the screen, so that it never stands there
  // unanswering while the relay is switched off, which takes at most the
  // relay's ShutdownWait. The window is destroyed only after. Main thread;
  // may come again.
  void SwitchOff(const std::function<void()>& hide = {});

 private:
  TLogPump log_pump_;
};

// What a platform's main form must be for StartForm: the shared core, a log
// control named Log, and the log's key handler LogKeyDown; `TShowError` is the
// platform's error box, given an exception's text.
template <class TForm, class TShowError>
concept MainFormShell = std::derived_from<TForm, TMainFormCore> &&
    std::invocable<TShowError&, std::string_view> && requires(TForm& form) {
  form.Log;
  &TForm::LogKeyDown;
};

// The end of creating the form, once its components exist: the relay's
// OnConnect goes to the form's MappedPortConnect, then FormCreate runs. An
// exception from it is shown with the platform's error box and the window
// then opens idle.
template <class TForm, class TShowError>
requires MainFormShell<TForm, TShowError>
void StartForm(TForm& form, TShowError show_error) {
  TMainFormCore& core = form;
  core.MappedPort.OnConnect = [&core](TRelayConnection& connection) {
    core.MappedPortConnect(connection);
  };
  try {
    core.FormCreate();
  } catch (const std::exception& error) {
    show_error(std::string_view(error.what()));
  }
}

}  // namespace dbtap
