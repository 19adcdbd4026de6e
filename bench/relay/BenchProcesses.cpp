/*
 * Starts relays as child processes, finds out when they accept connections, and reads CPU time and
 * memory from /proc. The factories fill a TChildRelay through Spawn and take the port from the
 * child's output or by probing; it stays 0 when startup fails, so Running has to be checked first.
 * Ownership of the process moves with the object, and End stops and reaps it, also from the
 * destructor and before a move assignment. RunRelayChild is the child's side of Dbtap: it prints
 * its port and serves until its stdin closes.
 */
#include "BenchProcesses.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#include <utility>

#include "LoopbackSockets.h"
#include "RelayServer.h"
#include "TraceConnection.h"

namespace dbtap::bench {

namespace {

// Runs TraceRequest on every send like the window does, and drops the lines.
class TDiscardingLog : public TLogSink {
 public:
  void AppendLogLine(std::string_view) override {}
};

// Whether something accepts connections on the loopback `port`.
bool Listening(std::uint16_t port) {
  // The probe connection is dropped at once, so the program being tested sees a short, empty
  // connection for each successful probe.
  return test::ConnectTo(port).Valid();
}

// Gives the parent the write end of the child's stdin and the read end of its stdout; the caller
// owns both. Stderr stays shared with the parent.
pid_t Spawn(const std::vector<std::string>& arguments, int* input, int* output) {
  int to_child[2], from_child[2];
  // Close-on-exec keeps these ends out of children started later. One that inherited the write end
  // of another's stdin would hold it open, and that child would not see end of file. The dup2
  // copies on 0 and 1 do not carry the flag, so they survive the exec.
  if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when the exec fails. _exit skips the exit handlers and stdio buffers copied
    // from the parent, which must not run twice.
    _exit(127);
  }
  ::close(to_child[0]);
  ::close(from_child[1]);
  *input = to_child[1];
  *output = from_child[0];
  return pid;
}

// Waits until the child listens on `port`; returns it, or 0 when it never did.
std::uint16_t WaitListening(pid_t pid, std::uint16_t port) {
  if (pid <= 0) return 0;
  // 500 rounds of 10 ms give the child about five seconds.
  for (int i = 0; i < 500 && !Listening(port); ++i) {
    // A child that has already exited will not start listening, so the wait stops early.
    if (waitpid(pid, nullptr, WNOHANG) == pid) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return Listening(port) ? port : 0;
}

// utime + stime of /proc/.../stat, in clock ticks, fields from `first` on.
double StatTicks(const std::string& statFile, int fieldCount) {
  std::ifstream file(statFile);
  std::string line;
  std::getline(file, line);
  // The name in parentheses may itself hold spaces or a ')', so the search runs from the end. The
  // fields then start at the state, index 0, which puts utime at index 11.
  const auto name_end = line.rfind(')');
  if (name_end == std::string::npos) return 0;
  std::istringstream fields(line.substr(name_end + 2));
  std::string field;
  double ticks = 0;
  for (int i = 0; i < 11 + fieldCount && fields >> field; ++i) {
    if (i >= 11) ticks += std::atof(field.c_str());  // utime, stime[, cutime, cstime]
  }
  // The result is in seconds: 250 ticks at 100 per second give 2.5.
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

TChildRelay::~TChildRelay() {
  End();
}

// The source is left with pid -1, which makes its End do nothing, so one object alone stops and
// reaps the child.
TChildRelay::TChildRelay(TChildRelay&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      input_(std::exchange(other.input_, -1)),
      port_(std::exchange(other.port_, 0)),
      terminate_(other.terminate_),
      folder_(std::exchange(other.folder_, {})) {}

TChildRelay& TChildRelay::operator=(TChildRelay&& other) noexcept {
  if (this != &other) {
    // The relay held so far is stopped first, which can block for seconds; the self-check keeps an
    // object from ending its own child.
    End();
    pid_ = std::exchange(other.pid_, -1);
    input_ = std::exchange(other.input_, -1);
    port_ = std::exchange(other.port_, 0);
    terminate_ = other.terminate_;
    folder_ = std::exchange(other.folder_, {});
  }
  return *this;
}

TChildRelay TChildRelay::Dbtap(const std::string& self, std::uint16_t target, bool splice) {
  TChildRelay child;
  int output = -1;
  child.pid_ = Spawn({self, "--relay-child", std::to_string(target), splice ? "splice" : "copy"},
                     &child.input_, &output);
  if (child.pid_ <= 0) return child;
  FILE* lines = fdopen(output, "r");
  unsigned port = 0;
  // Blocks until the child prints its port or closes stdout. In the second case nothing matches
  // and the port stays 0.
  if (lines && std::fscanf(lines, "PORT %u", &port) == 1)
    child.port_ = static_cast<std::uint16_t>(port);
  if (lines) std::fclose(lines);
  return child;
}

TChildRelay TChildRelay::Socat(std::uint16_t target) {
  TChildRelay child;
  child.terminate_ = true;
  // The port is passed on the command line, so it has to be picked before the child exists and is
  // then probed.
  const std::uint16_t port = test::UnusedPort();
  int output = -1;
  child.pid_ =
      Spawn({"socat", "-b", "65536",
             "TCP-LISTEN:" + std::to_string(port) + ",fork,reuseaddr,nodelay,bind=127.0.0.1",
             "TCP:127.0.0.1:" + std::to_string(target) + ",nodelay"},
            &child.input_, &output);
  ::close(output);
  child.port_ = WaitListening(child.pid_, port);
  return child;
}

TChildRelay TChildRelay::Haproxy(std::uint16_t target) {
  TChildRelay child;
  child.terminate_ = true;
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char folder[] = "/tmp/dbtap-bench-haproxy-XXXXXX";
  if (mkdtemp(folder) == nullptr) return child;
  child.folder_ = folder;
  const std::uint16_t port = test::UnusedPort();
  const std::string config = child.folder_ + "/haproxy.cfg";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // haproxy starts.
  std::ofstream(config) << "global\n"
                           "  nbthread 2\n"
                           "  tune.bufsize 65536\n"
                           "  maxconn 9000\n"
                           "defaults\n"
                           "  mode tcp\n"
                           "  timeout connect 5s\n"
                           "  timeout client 60s\n"
                           "  timeout server 60s\n"
                           "frontend relay\n"
                           "  bind 127.0.0.1:"
                        << port
                        << "\n"
                           "  default_backend server\n"
                           "backend server\n"
                           "  server bench 127.0.0.1:"
                        << target << "\n";
  int output = -1;
  // With -db haproxy stays in the foreground, so the pid from Spawn remains the one to measure and
  // stop.
  child.pid_ = Spawn({"haproxy", "-db", "-q", "-f", config}, &child.input_, &output);
  ::close(output);
  child.port_ = WaitListening(child.pid_, port);
  return child;
}

TChildRelay TChildRelay::Program(const std::string& path) {
  constexpr std::uint16_t DesignPort = 3051;
  TChildRelay child;
  child.terminate_ = true;  // SIGTERM closes its window like the user does
  // WaitListening cannot tell who answers, so a program already on this port would pass for the
  // child.
  if (Listening(DesignPort)) return child;
  // Changes this process's own environment, which later children inherit as well.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int output = -1;
  child.pid_ = Spawn({path}, &child.input_, &output);
  ::close(output);
  child.port_ = WaitListening(child.pid_, DesignPort);
  return child;
}

void TChildRelay::End() {
  if (pid_ <= 0) return;
  if (terminate_) kill(pid_, SIGTERM);
  if (input_ >= 0) ::close(input_);
  input_ = -1;
  // 700 rounds of 10 ms make about seven seconds, leaving room beyond that wait before the child
  // is killed.
  for (int i = 0; i < 700; ++i) {  // the relay's own shutdown wait is at most 5 s
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      RemoveFolder();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  // SIGKILL cannot be ignored, so this wait may block; it collects the exit status and leaves no
  // zombie.
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  RemoveFolder();
}

void TChildRelay::RemoveFolder() {
  if (folder_.empty()) return;
  std::filesystem::remove_all(folder_);
  folder_.clear();
}

int RunRelayChild(std::uint16_t target, bool splice) {
  RaiseDescriptorLimit();
  TDiscardingLog log;
  TRelaySettings settings;
  settings.DefaultPort = 0;
  settings.MappedPort = target;
  settings.SpliceReplies = splice;
  TRelayServer relay(settings);
  // Each connection gets its own handler, all writing to the one log, which is declared before the
  // relay and so outlives it.
  relay.OnConnect = [&log](TRelayConnection& connection) {
    connection.SetIOHandler(std::make_unique<TTraceConnection>(log));
  };
  relay.SetActive(true);
  std::printf("PORT %u\n", relay.ListeningPort());
  // Stdout is a pipe here and therefore fully buffered; without the flush the parent would wait
  // for the port while this process waits in read.
  std::fflush(stdout);
  char ignored[256];
  // Input is thrown away; the loop ends when the parent closes its end of the pipe.
  while (::read(0, ignored, sizeof ignored) > 0) {
  }
  relay.SetActive(false);
  return 0;
}

double CpuSeconds(pid_t pid) {
  return StatTicks("/proc/" + std::to_string(pid) + "/stat", 4);
}

TThreadsCpu ThreadsCpuSeconds(pid_t pid) {
  TThreadsCpu cpu;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  // With the error code, a process that is already gone gives an empty range and zero times, not
  // an exception.
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    // The main thread's id equals the process id, which decides the sum it goes to. Two fields
    // leave out the times of reaped children.
    const double seconds = StatTicks(task.path().string() + "/stat", 2);
    (task.path().filename() == std::to_string(pid) ? cpu.Main : cpu.Others) += seconds;
  }
  return cpu;
}

long ResidentBytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kib = 0;
      status >> kib;
      // The kernel reports this value in KiB: 2048 becomes 2097152 bytes.
      return kib * 1024;
    }
    // Skips the rest of a line that is not wanted, with key as scratch space.
    std::getline(status, key);
  }
  return -1;
}

}  // namespace dbtap::bench
