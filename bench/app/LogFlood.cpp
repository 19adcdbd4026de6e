// Floods the real form's log from several relay-like threads and prints:
// lines per second the window absorbed, the longest time the main thread did
// not get back to its event loop, and the memory the log holds per line.
//
//   app_log_flood [total lines] [threads]        default 1000000 4
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Unit1.h"

namespace {

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// A typical detail line: 40 characters.
std::string TraceLine(int thread, int index) {
  char line[64];
  std::snprintf(line, sizeof line, "\tSQL: select * from T%d where ID = %06d", thread, index);
  return line;
}

// Times every event the main thread delivers, to name the longest one.
class TTimedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = ThreadCpuSeconds();
    const int type = event->type();
    const bool result = QApplication::notify(receiver, event);
    const qint64 ns = timer.nsecsElapsed();
    const double cpu = ThreadCpuSeconds() - cpuStart;
    if (ns > LongestEventNs) {
      LongestEventNs = ns;
      LongestEventCpu = cpu;
      LongestEventType = type;
      LongestEventReceiver = receiver->metaObject()->className();
    }
    LongestEventCpuOnly = std::max(LongestEventCpuOnly, cpu);
    return result;
  }
  qint64 LongestEventNs = 0;
  double LongestEventCpu = 0;      // the main thread's CPU time in that event
  double LongestEventCpuOnly = 0;  // the most CPU time any one event took
  int LongestEventType = 0;
  const char* LongestEventReceiver = "";
};

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const int total = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const int threads = argc > 2 ? std::atoi(argv[2]) : 4;
  TTimedApplication application(argc, argv);

  dbtap::TRelaySettings settings = dbtap::MappedPortSettings();
  settings.DefaultPort = 0;  // the relay is not part of this measurement
  settings.MappedPort = 9;
  dbtap::TMainForm form(settings);
  form.show();
  QApplication::processEvents();
  malloc_trim(0);
  const long residentBefore = ResidentBytes();

  // The event loop's heartbeat: the longest gap between two ticks is the
  // longest main-thread stall.
  QElapsedTimer clock;
  qint64 lastTick = 0;
  qint64 longestStall = 0;
  QTimer heartbeat;
  heartbeat.setTimerType(Qt::PreciseTimer);
  heartbeat.setInterval(1);
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    longestStall = std::max(longestStall, now - lastTick);
    lastTick = now;
  });

  double mainCpuStart = 0;
  std::atomic<qint64> handedOverNs{0};
  std::vector<std::thread> producers;
  QTimer::singleShot(0, [&] {
    clock.start();
    mainCpuStart = ThreadCpuSeconds();
    heartbeat.start();
    for (int t = 0; t < threads; ++t) {
      producers.emplace_back([&, t] {
        const int count = total / threads + (t < total % threads ? 1 : 0);
        for (int i = 0; i < count; ++i) form.AppendLogLine(TraceLine(t, i));
        qint64 done = clock.nsecsElapsed();
        qint64 seen = handedOverNs.load();
        while (done > seen && !handedOverNs.compare_exchange_weak(seen, done)) {
        }
      });
    }
  });
  QTimer done;
  done.setInterval(5);
  QObject::connect(&done, &QTimer::timeout, [&] {
    if (form.Log->document()->blockCount() > total) QApplication::quit();
  });
  done.start();
  QApplication::exec();
  const qint64 absorbedNs = clock.nsecsElapsed();
  const double mainCpu = ThreadCpuSeconds() - mainCpuStart;
  heartbeat.stop();
  for (std::thread& producer : producers) producer.join();

  const long residentAfter = ResidentBytes();
  malloc_trim(0);
  const long residentTrimmed = ResidentBytes();
  std::printf("lines                      %d from %d threads, %zu characters each\n", total,
              threads, TraceLine(0, 0).size());
  std::printf("handed over by threads in  %.0f ms (%.0f lines/s)\n", handedOverNs / 1e6,
              total / (handedOverNs / 1e9));
  std::printf("absorbed by the window in  %.0f ms (%.0f lines/s)\n", absorbedNs / 1e6,
              total / (absorbedNs / 1e9));
  std::printf("main-thread CPU time       %.0f ms (%.0f lines per CPU second)\n", mainCpu * 1e3,
              total / mainCpu);
  std::printf("longest main-thread stall  %.1f ms\n", longestStall / 1e6);
  std::printf("memory per line            %.0f bytes (%.0f after returning free heap)\n",
              double(residentAfter - residentBefore) / total,
              double(residentTrimmed - residentBefore) / total);
  std::printf("longest single event       %.1f ms (%.1f ms of it on the CPU; type %d to %s)\n",
              application.LongestEventNs / 1e6, application.LongestEventCpu * 1e3,
              application.LongestEventType, application.LongestEventReceiver);
  std::printf("most CPU in one event      %.1f ms\n", application.LongestEventCpuOnly * 1e3);
  return 0;
}
