// The window's log under load: the real form on the offscreen platform, fed by
// relay-like threads, first as a one-shot flood, then at steady arrival rates.
// For each it prints the main thread's CPU time per line, the lines per second
// the window absorbed, the longest time the main thread spent in one event
// (while it does, the window neither paints nor takes input), the hand-off
// queue's peak, and the memory the process grew by per line.
//
//   app_log_flood                              the flood, then 10k, 30k and 100k lines/s
//   app_log_flood flood [lines] [threads]      default 1000000 4
//   app_log_flood steady RATE [seconds] [threads]    default 10 s, 4 threads
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/qt/Unit1.h"

namespace {

using Clock = std::chrono::steady_clock;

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
    if (++depth_ > 1) return Nested(receiver, event);
    QElapsedTimer timer;
    timer.start();
    const double cpu_start = ThreadCpuSeconds();
    const int type = event->type();
    const bool result = QApplication::notify(receiver, event);
    const qint64 ns = timer.nsecsElapsed();
    --depth_;
    if (ns > LongestEventNs) {
      LongestEventNs = ns;
      LongestEventCpu = ThreadCpuSeconds() - cpu_start;
      LongestEventType = type;
      LongestEventReceiver = receiver->metaObject()->className();
    }
    return result;
  }
  void Reset() {
    LongestEventNs = 0;
    LongestEventCpu = 0;
  }
  qint64 LongestEventNs = 0;
  double LongestEventCpu = 0;  // the main thread's CPU time in that event
  int LongestEventType = 0;
  const char* LongestEventReceiver = "";

 private:
  bool Nested(QObject* receiver, QEvent* event) {
    const bool result = QApplication::notify(receiver, event);
    --depth_;
    return result;
  }
  int depth_ = 0;
};

// How the relay-like threads hand lines over.
struct TLoad {
  int Threads = 4;
  long Lines = 0;      // the flood: this many, as fast as they go
  double Rate = 0;     // steady: this many lines per second in all ...
  double Seconds = 0;  // ... for this long
};

struct TFigures {
  long Lines = 0;
  double HandedOverSeconds = 0;
  double AbsorbedSeconds = 0;
  double MainCpuSeconds = 0;
  double LongestEventMs = 0;
  double LongestEventCpuMs = 0;
  int LongestEventType = 0;
  const char* LongestEventReceiver = "";
  std::size_t QueuePeakBytes = 0;
  double ResidentPerLine = 0;
};

// One producer: its share of the lines, all at once or spread evenly over time
// in steps of a millisecond.
void Produce(dbtap::TMainForm& form, const TLoad& load, int thread, Clock::time_point start,
             std::atomic<long>& handed_over) {
  const long share = (load.Rate > 0 ? long(load.Rate * load.Seconds) : load.Lines) / load.Threads;
  const double per_second = load.Rate / load.Threads;
  long sent = 0;
  while (sent < share) {
    long due = share;
    if (load.Rate > 0) {
      const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
      due = std::min(share, long(elapsed * per_second));
    }
    for (; sent < due; ++sent) form.Core().LogSink().AppendLogLine(TraceLine(thread, int(sent)));
    if (sent < share) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  handed_over += sent;
}

TFigures Run(TTimedApplication& application, const TLoad& load) {
  dbtap::TRelaySettings settings = dbtap::TRelaySettings{};
  settings.DefaultPort = 0;  // the relay is not part of this measurement
  settings.MappedPort = 9;
  dbtap::TMainForm form(settings);
  form.show();
  QApplication::processEvents();
  malloc_trim(0);
  const long resident_before = ResidentBytes();
  application.Reset();

  const long total = load.Rate > 0 ? long(load.Rate * load.Seconds) / load.Threads * load.Threads
                                   : load.Lines / load.Threads * load.Threads;
  std::atomic<long> handed_over{0};
  std::atomic<double> handed_over_seconds{0};
  const Clock::time_point start = Clock::now();
  const double main_cpu_start = ThreadCpuSeconds();
  std::vector<std::thread> producers;
  for (int t = 0; t < load.Threads; ++t)
    producers.emplace_back([&, t] {
      Produce(form, load, t, start, handed_over);
      const double at = std::chrono::duration<double>(Clock::now() - start).count();
      double seen = handed_over_seconds.load();
      while (at > seen && !handed_over_seconds.compare_exchange_weak(seen, at)) {
      }
    });

  QTimer done;
  done.setInterval(5);
  QObject::connect(&done, &QTimer::timeout, [&] {
    if (form.Log->document()->lineCount() > total) QApplication::quit();
  });
  done.start();
  QApplication::exec();
  TFigures figures;
  figures.AbsorbedSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  figures.MainCpuSeconds = ThreadCpuSeconds() - main_cpu_start;
  for (std::thread& producer : producers) producer.join();
  figures.Lines = total;
  figures.HandedOverSeconds = handed_over_seconds;
  figures.LongestEventMs = application.LongestEventNs / 1e6;
  figures.LongestEventCpuMs = application.LongestEventCpu * 1e3;
  figures.LongestEventType = application.LongestEventType;
  figures.LongestEventReceiver = application.LongestEventReceiver;
  figures.QueuePeakBytes = form.Core().LogPump().HandOff()->PeakBytes();
  figures.ResidentPerLine = double(ResidentBytes() - resident_before) / total;
  return figures;
}

void PrintHeader() {
  std::printf("%-14s %9s %11s %11s %12s %12s %12s %11s %10s\n", "load", "lines", "handed/s",
              "absorbed/s", "main us/line", "longest ms", "(on CPU ms)", "queue peak",
              "bytes/line");
}

void Print(const char* name, const TFigures& f) {
  std::printf("%-14s %9ld %11.0f %11.0f %12.2f %12.1f %12.1f %10.0fK %10.0f  type %d to %s\n", name,
              f.Lines, f.Lines / f.HandedOverSeconds, f.Lines / f.AbsorbedSeconds,
              f.MainCpuSeconds * 1e6 / f.Lines, f.LongestEventMs, f.LongestEventCpuMs,
              f.QueuePeakBytes / 1024.0, f.ResidentPerLine, f.LongestEventType,
              f.LongestEventReceiver);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TTimedApplication application(argc, argv);
  const std::string mode = argc > 1 ? argv[1] : "";
  std::printf("main-thread CPU per line and lines absorbed, %zu characters a line\n",
              TraceLine(0, 0).size());
  PrintHeader();
  if (mode == "flood") {
    TLoad load;
    load.Lines = argc > 2 ? std::atol(argv[2]) : 1000000;
    load.Threads = argc > 3 ? std::atoi(argv[3]) : 4;
    Print("flood", Run(application, load));
  } else if (mode == "steady" && argc > 2) {
    TLoad load;
    load.Rate = std::atof(argv[2]);
    load.Seconds = argc > 3 ? std::atof(argv[3]) : 10;
    load.Threads = argc > 4 ? std::atoi(argv[4]) : 4;
    const std::string name = "steady " + std::string(argv[2]) + "/s";
    Print(name.c_str(), Run(application, load));
  } else if (mode.empty()) {
    TLoad flood;
    flood.Lines = 1000000;
    Print("flood", Run(application, flood));
    for (double rate : {10000.0, 30000.0, 100000.0}) {
      TLoad steady;
      steady.Rate = rate;
      steady.Seconds = 10;
      const std::string name = "steady " + std::to_string(int(rate / 1000)) + "k/s";
      Print(name.c_str(), Run(application, steady));
    }
  } else {
    std::fprintf(stderr, "usage: %s [flood [lines] [threads] | steady RATE [seconds] [threads]]\n",
                 argv[0]);
    return 2;
  }
  return 0;
}
