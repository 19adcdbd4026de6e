/*
 * Runs a child program whose standard output comes back through a pipe. Start forks and executes
 * it, ReadLine cuts the piped bytes into lines by way of pending_, and Wait or Kill reaps the
 * child. pid_ is reset on reaping, so a later signal cannot hit another process that was given the
 * same number. Wait leaves output_ open, so lines still in the pipe can be read after the child
 * has ended.
 */
#include "tests/support/process/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <utility>

namespace dbtap::process {

TChildProcess::~TChildProcess() {
  Kill();
}

TChildProcess::TChildProcess(TChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      output_(std::exchange(other.output_, -1)),
      pending_(std::exchange(other.pending_, {})) {}

TChildProcess& TChildProcess::operator=(TChildProcess&& other) noexcept {
  // Without this check, a self-move would kill the child it is meant to keep.
  if (this != &other) {
    Kill();
    pid_ = std::exchange(other.pid_, -1);
    output_ = std::exchange(other.output_, -1);
    pending_ = std::exchange(other.pending_, {});
  }
  return *this;
}

void TChildProcess::Kill() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    // SIGKILL cannot be caught, so this wait is for the kernel to end the child; it also keeps a
    // zombie from staying behind.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  if (output_ >= 0) close(output_);
  output_ = -1;
}

void TChildProcess::Start(const std::vector<std::string>& argv,
                          const std::vector<std::string>& environment) {
  Kill();
  int pipe_ends[2];
  // O_CLOEXEC keeps both ends out of programs started by other threads. The copy dup2 makes on
  // standard output lacks the flag and so survives the exec.
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) {
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before prctl took effect would never trigger the signal; the changed
    // parent id reveals that.
    if (getppid() != parent) _exit(127);
    dup2(pipe_ends[1], STDOUT_FILENO);
    // Nothing of the parent's own (its listening sockets above all) may stay
    // open in the child.
    close_range(3, UINT_MAX, 0);
    // putenv keeps the pointer, not a copy; the strings last until exec replaces the process
    // image.
    for (const std::string& variable : environment) putenv(const_cast<char*>(variable.c_str()));
    execvp(args[0], args.data());
    // Reached only when execvp failed. _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  // While the parent held a write end, read would never report the end of the child's output.
  close(pipe_ends[1]);
  output_ = pipe_ends[0];
}

std::optional<std::string> TChildProcess::ReadLine(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const std::size_t newline = pending_.find('\n');
    if (newline != std::string::npos) {
      std::string line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    // Checked after the search above, so a line already buffered is returned even with a zero
    // limit.
    if (left.count() <= 0 || output_ < 0) return std::nullopt;
    pollfd readable{output_, POLLIN, 0};
    if (poll(&readable, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[512];
    const ssize_t count = read(output_, chunk, sizeof chunk);
    if (count <= 0) return std::nullopt;
    pending_.append(chunk, static_cast<std::size_t>(count));
  }
}

void TChildProcess::Signal(int signal) const {
  if (pid_ > 0) kill(pid_, signal);
}

std::optional<int> TChildProcess::Wait(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (pid_ > 0) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // This is the raw waitpid status, to be read with WIFEXITED and WEXITSTATUS: an exit code of
      // 1 comes back as 256.
      return status;
    }
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::nullopt;
}

void TChildProcess::Stop(int signal, std::chrono::milliseconds limit) {
  Signal(signal);
  Wait(limit);
  // If Wait reaped the child, this only closes the pipe.
  Kill();
}

}  // namespace dbtap::process
