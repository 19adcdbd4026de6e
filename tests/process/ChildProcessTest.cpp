/*
 * Checks a child process from start to end: its output lines and exit status, the descriptors it
 * inherits, and its end by Stop or by its object's destruction. Where a test depends on the shell
 * having got far enough, it reads the line "up" before acting.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>

#include <gtest/gtest.h>

#include "tests/support/LoopbackSockets.h"
#include "tests/support/process/ChildProcess.h"

namespace dbtap::process {
namespace {

using namespace std::chrono_literals;

// Signal 0 only probes for existence. A zombie still exists, so ESRCH means the child was reaped
// as well as ended.
bool Gone(pid_t pid) {
  return kill(pid, 0) != 0 && errno == ESRCH;
}

TEST(ChildProcess, ReadsTheChildsLinesAndExitStatusWithTheEnvironmentAdded) {
  TChildProcess child;
  child.Start({"sh", "-c", "echo \"$DBTAP_PROBE\"; echo second; exit 3"}, {"DBTAP_PROBE=seen"});
  EXPECT_EQ(child.ReadLine(10s), "seen");
  EXPECT_EQ(child.ReadLine(10s), "second");
  EXPECT_EQ(child.ReadLine(10s), std::nullopt);  // its output ended
  const std::optional<int> status = child.Wait(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 3);
  EXPECT_FALSE(child.Running());
}

// An inheritable listening socket of the parent (Asio's are) must not live on
// in the child: the parent could never listen on its port again.
TEST(ChildProcess, KeepsTheParentsSocketsOutOfTheChild) {
  test::TFd listener = test::ListenLoopback();
  ASSERT_TRUE(listener.Valid());
  ASSERT_EQ(fcntl(listener.Get(), F_SETFD, 0), 0);  // no close-on-exec
  const std::uint16_t port = test::BoundPort(listener.Get());
  TChildProcess child;
  child.Start({"sh", "-c", "echo up; exec sleep 60"});
  ASSERT_EQ(child.ReadLine(10s), "up");
  listener.Close();
  // The child is still asleep here, so a copy of the listener left in it would keep the port taken
  // and this would fail.
  EXPECT_TRUE(test::ListenLoopback(port).Valid());
}

TEST(ChildProcess, StopKillsAChildThatIgnoresTheSignal) {
  TChildProcess child;
  // The trap is set before "up" is printed, so SIGTERM cannot arrive while it would still kill the
  // child.
  child.Start({"sh", "-c", "trap '' TERM; echo up; exec sleep 60"});  // ignored across exec
  ASSERT_EQ(child.ReadLine(10s), "up");
  const pid_t pid = child.Pid();
  child.Stop(SIGTERM, 100ms);
  EXPECT_FALSE(child.Running());
  EXPECT_TRUE(Gone(pid));
}

TEST(ChildProcess, TheChildEndsWithItsObject) {
  // Declared outside the block because the pid is needed after the object is gone.
  pid_t pid = -1;
  {
    TChildProcess child;
    child.Start({"sleep", "60"});
    pid = child.Pid();
    ASSERT_GT(pid, 0);
  }
  EXPECT_TRUE(Gone(pid));
}

}  // namespace
}  // namespace dbtap::process
