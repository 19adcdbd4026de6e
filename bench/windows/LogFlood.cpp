// Floods the real Win32 form's log from several relay-like threads, with a
// given number of lines already in the log, and prints what one window of the
// flood cost: the lines per second the window absorbed, the main thread's CPU
// time per line and the longest time one message kept the main thread from
// its message loop.
//
//   win32_log_flood [lines already in the log] [lines flooded] [threads]
//                                                   default 0 100000 4
//
// The lines already there are put in as the control's text, at once; the
// flood is absorbed when the control holds every line.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/windows/Unit1.h"
#include "app/windows/Win32Text.h"

namespace {

using TClock = std::chrono::steady_clock;

double MainThreadCpuSeconds() {
  FILETIME created, exited, kernel, user;
  ::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user);
  const auto seconds = [](const FILETIME& time) {
    return ((static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime) /
           1e7;
  };
  return seconds(kernel) + seconds(user);
}

// A typical detail line: 40 characters.
std::string TraceLine(int thread, int index) {
  char line[64];
  std::snprintf(line, sizeof line, "\tSQL: select * from T%d where ID = %06d", thread, index);
  return line;
}

// `lines` trace lines as the log holds them, each ending in CR LF.
void FillLog(HWND log, int lines) {
  std::string text;
  text.reserve(static_cast<std::size_t>(lines) * 42);
  for (int i = 0; i < lines; ++i) text.append(TraceLine(9, i % 1000000)).append("\r\n");
  ::SetWindowTextW(log, dbtap::Utf16(text).c_str());
}

// The time one message to the log control takes, as it holds what it holds now.
double MessageMicroseconds(HWND log, UINT message, WPARAM w_param, LPARAM l_param) {
  const auto started = TClock::now();
  ::SendMessageW(log, message, w_param, l_param);
  return std::chrono::duration<double, std::micro>(TClock::now() - started).count();
}

// What each message an append may send costs at the log's present size.
void PrintMessageCosts(HWND log) {
  const LRESULT lines = ::SendMessageW(log, EM_GETLINECOUNT, 0, 0);
  const LRESULT length = ::SendMessageW(log, WM_GETTEXTLENGTH, 0, 0);
  std::wstring one_line = dbtap::Utf16(TraceLine(0, 0) + "\r\n");
  std::wstring many_lines;
  for (int i = 0; i < 3000; ++i) many_lines += one_line;
  const struct {
    const char* Name;
    UINT Message;
    WPARAM WParam;
    LPARAM LParam;
  } probes[] = {
      {"EM_GETLINECOUNT", EM_GETLINECOUNT, 0, 0},
      {"EM_LINEINDEX (last line)", EM_LINEINDEX, static_cast<WPARAM>(lines - 1), 0},
      {"EM_LINELENGTH (at the end)", EM_LINELENGTH, static_cast<WPARAM>(length), 0},
      {"WM_GETTEXTLENGTH", WM_GETTEXTLENGTH, 0, 0},
      {"EM_SETSEL (the end)", EM_SETSEL, static_cast<WPARAM>(length), length},
      {"EM_REPLACESEL (1 line)", EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(one_line.c_str())},
      {"EM_REPLACESEL (3000 lines)", EM_REPLACESEL, FALSE,
       reinterpret_cast<LPARAM>(many_lines.c_str())},
      {"EM_SCROLLCARET", EM_SCROLLCARET, 0, 0},
  };
  std::printf("one message to the log control, at %ld lines:\n", static_cast<long>(lines));
  for (const auto& probe : probes)
    std::printf("  %-28s %10.1f us\n", probe.Name,
                MessageMicroseconds(log, probe.Message, probe.WParam, probe.LParam));
}

}  // namespace

int main(int argc, char* argv[]) {
  const int before = argc > 1 ? std::atoi(argv[1]) : 0;
  const int total = argc > 2 ? std::atoi(argv[2]) : 100000;
  const int threads = argc > 3 ? std::atoi(argv[3]) : 4;
  dbtap::TRelaySettings settings = dbtap::TRelaySettings{};
  settings.DefaultPort = 0;  // the relay is not part of this measurement
  settings.MappedPort = 9;
  dbtap::TMainForm form(::GetModuleHandleW(nullptr), settings);
  form.Show(SW_SHOWNORMAL);
  FillLog(form.Log, before);
  const LRESULT expected_lines = before + total + 1;  // and the empty last line

  const auto start = TClock::now();
  const double cpu_start = MainThreadCpuSeconds();
  std::vector<std::thread> producers;
  for (int t = 0; t < threads; ++t) {
    producers.emplace_back([&, t] {
      const int count = total / threads + (t < total % threads ? 1 : 0);
      for (int i = 0; i < count; ++i) form.Core().LogSink().AppendLogLine(TraceLine(t, i));
    });
  }
  TClock::duration longest_message{};
  for (;;) {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      const auto started = TClock::now();
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
      longest_message = std::max(longest_message, TClock::now() - started);
    }
    if (::SendMessageW(form.Log, EM_GETLINECOUNT, 0, 0) >= expected_lines) break;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
  const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
  const double cpu = MainThreadCpuSeconds() - cpu_start;
  for (std::thread& producer : producers) producer.join();

  std::printf("lines already in the log   %d\n", before);
  std::printf("lines flooded              %d from %d threads, %zu characters each\n", total,
              threads, TraceLine(0, 0).size());
  std::printf("absorbed by the window in  %.0f ms (%.0f lines/s)\n", seconds * 1e3,
              total / seconds);
  std::printf("main-thread CPU time       %.0f ms (%.1f us per line)\n", cpu * 1e3,
              cpu * 1e6 / total);
  std::printf("longest single message     %.1f ms\n",
              std::chrono::duration<double, std::milli>(longest_message).count());
  PrintMessageCosts(form.Log);
  return 0;
}
