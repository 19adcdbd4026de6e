#pragma once

#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>

#include "app/core/LogKeys.h"
#include "app/core/LogPump.h"
#include "app/core/Unit1Design.h"
#include "relay/RelayServer.h"
#include "relay/hook/RelayConnection.h"
#include "trace/LogSink.h"

namespace dbtap {

// What dbtap's window does the same on every platform: the relay it switches
// on when it is created, the trace connection it puts under every relayed
// connection, the log's one door, and the switch-off when closing begins.
//
// Each platform's TMainForm holds one as its last member, built after the
// parts it is given: the log control's view (a TLogView) and the wake-ups and
// timer the log pump needs (a TLogPumpHost). Being the last member, it goes
// first: its destructor switches off while those parts, and the window,
// still stand, whatever the form's own destructor does or forgets. The relay
// threads that could reach the host start with FormCreate, once the form is
// whole.
class TMainFormCore {
 public:
  TMainFormCore(const TRelaySettings& mapped_port, TLogView& log_view, TLogPumpHost& log_host);
  ~TMainFormCore();  // SwitchOff()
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

  // The pump that shows the lines handed over: the host's calls (Wake, Run),
  // dbtap's own notes, its hand-off's figures.
  TLogPump& LogPump() { return log_pump_; }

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

namespace shell {

// Matches a log key handler `void TForm::LogKeyDown(sender, key, shift)`: the
// platform's key code, and the keys held as the core's set.
template <class TForm, class TSender, std::integral TKey>
void LogKeyHandler(void (TForm::*)(TSender, TKey, TShiftState));

}  // namespace shell

// What a platform's main form must be for StartForm, which wires and runs its
// handlers: its components MappedPort (the core's relay) and Log (the log
// control, held by a pointer or handle); its handlers FormCreate and
// MappedPortConnect (the core's), and LogKeyDown, which takes the log control
// itself as its sender, the platform's key code and the keys held; the core,
// reached with Core(). `TShowError` is the platform's error box, given an
// exception's text. The view and host the core is built over are its
// constructor's to check.
template <class TForm, class TShowError>
concept MainFormShell = std::invocable<TShowError&, std::string_view> &&
    std::is_class_v<std::remove_pointer_t<decltype(TForm::Log)>> &&
    requires(TForm& form, TRelayConnection& connection) {
  { form.Core() } -> std::same_as<TMainFormCore&>;
  { form.MappedPort } -> std::same_as<TRelayServer&>;
  { form.FormCreate() } -> std::same_as<void>;
  { form.MappedPortConnect(connection) } -> std::same_as<void>;
  shell::LogKeyHandler(&TForm::LogKeyDown);
  form.LogKeyDown(form.Log, kSelectAllKey, kCtrl);
};

// The end of creating the form, once its components exist: the relay's
// OnConnect goes to the form's MappedPortConnect, then FormCreate runs. An
// exception from it is shown with the platform's error box and the window
// then opens idle.
template <class TForm, class TShowError>
requires MainFormShell<TForm, TShowError>
void StartForm(TForm& form, TShowError show_error) {
  form.MappedPort.OnConnect = [&form](TRelayConnection& connection) {
    form.MappedPortConnect(connection);
  };
  try {
    form.FormCreate();
  } catch (const std::exception& error) {
    show_error(std::string_view(error.what()));
  }
}

}  // namespace dbtap
