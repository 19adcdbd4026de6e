// Floods the real Win32 form's log from several relay-like threads and prints
// the lines per second the window absorbed (wall and main-thread CPU time) and
// the longest time one message kept the main thread from its message loop.
//
//   win32_log_flood [total lines] [threads]        default 100000 4
//
// The window is absorbed when its EDIT control holds every line.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Unit1.h"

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

}  // namespace

int main(int argc, char* argv[]) {
  const int total = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int threads = argc > 2 ? std::atoi(argv[2]) : 4;
  dbtap::TRelaySettings settings = dbtap::MappedPortSettings();
  settings.DefaultPort = 0;  // the relay is not part of this measurement
  settings.MappedPort = 9;
  dbtap::TMainForm form(::GetModuleHandleW(nullptr), settings);
  form.Show(SW_SHOWNORMAL);

  const auto start = TClock::now();
  const double cpuStart = MainThreadCpuSeconds();
  std::vector<std::thread> producers;
  for (int t = 0; t < threads; ++t) {
    producers.emplace_back([&, t] {
      const int count = total / threads + (t < total % threads ? 1 : 0);
      for (int i = 0; i < count; ++i) form.AppendLogLine(TraceLine(t, i));
    });
  }
  TClock::duration longestMessage{};
  for (;;) {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      const auto started = TClock::now();
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
      longestMessage = std::max(longestMessage, TClock::now() - started);
    }
    if (::SendMessageW(form.Log, EM_GETLINECOUNT, 0, 0) > total) break;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
  const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
  const double cpu = MainThreadCpuSeconds() - cpuStart;
  for (std::thread& producer : producers) producer.join();

  std::printf("lines                      %d from %d threads, %zu characters each\n", total,
              threads, TraceLine(0, 0).size());
  std::printf("absorbed by the window in  %.0f ms (%.0f lines/s)\n", seconds * 1e3,
              total / seconds);
  std::printf("main-thread CPU time       %.0f ms (%.0f lines per CPU second)\n", cpu * 1e3,
              total / cpu);
  std::printf("longest single message     %.1f ms\n",
              std::chrono::duration<double, std::milli>(longestMessage).count());
  return 0;
}
