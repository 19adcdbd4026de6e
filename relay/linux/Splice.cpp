/*
 * Moves bytes from a socket into a kernel pipe and from the pipe to another socket, so they never
 * enter user memory. SpliceToPipe asks for a whole pipe's worth and SpliceFromPipe for the length
 * it is given; both go through Moved, which turns errno into the relay's negative results.
 */
#include "Splice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace dbtap {

namespace {

std::ptrdiff_t Moved(int from, int to, std::size_t length) {
  ssize_t moved;
  do {
    moved = splice(from, nullptr, to, nullptr, length, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
  } while (moved < 0 && errno == EINTR);
  if (moved >= 0) return moved;
  return errno == EAGAIN || errno == EWOULDBLOCK ? kSocketWouldBlock : kSocketFailed;
}

}  // namespace

bool SpliceAvailable() {
  return true;
}

std::ptrdiff_t SpliceToPipe(TNativeSocket from, const TPipe& to) {
  return Moved(from, to.WriteEnd(), to.Capacity());
}

std::ptrdiff_t SpliceFromPipe(const TPipe& from, TNativeSocket to, std::size_t length) {
  return Moved(from.ReadEnd(), to, length);
}

TPipe TPipe::Create(std::size_t capacity) {
  int ends[2];
  TPipe pipe;
  if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return pipe;
  pipe.read_ = ends[0];
  pipe.write_ = ends[1];
  fcntl(pipe.write_, F_SETPIPE_SZ, static_cast<int>(capacity));  // a smaller pipe still works
  const int actual = fcntl(pipe.write_, F_GETPIPE_SZ);
  // If the size query fails, 4096 stands in, so a fill never asks for 0 bytes.
  pipe.capacity_ = actual > 0 ? static_cast<std::size_t>(actual) : 4096;
  return pipe;
}

void TPipe::Close() noexcept {
  if (read_ >= 0) ::close(read_);
  if (write_ >= 0) ::close(write_);
  read_ = write_ = -1;
  capacity_ = 0;
}

}  // namespace dbtap
