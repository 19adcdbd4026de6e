// Moving bytes from socket to socket through a kernel pipe, never through user
// memory: Linux splice. Every other system makes no pipe, and the relay copies
// replies through its buffer instead.

#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <utility>

#include "relay/platform/RelayPlatform.h"

namespace dbtap {

TPipe::~TPipe() {
  Close();
}

// The source is left with -1 at both ends, so its destructor closes nothing.
TPipe::TPipe(TPipe&& other) noexcept
    : read_(std::exchange(other.read_, -1)),
      write_(std::exchange(other.write_, -1)),
      capacity_(std::exchange(other.capacity_, 0)) {}

TPipe& TPipe::operator=(TPipe&& other) noexcept {
  if (this != &other) {
    Close();
    read_ = std::exchange(other.read_, -1);
    write_ = std::exchange(other.write_, -1);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

#ifdef __linux__

namespace {

// A result of 0 is the end of the source. Would-block can come from either side: a source with
// nothing to give or a target that is full.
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

TPipe TPipe::Create(std::size_t capacity) {
  int ends[2];
  TPipe pipe;
  if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return pipe;
  pipe.read_ = ends[0];
  pipe.write_ = ends[1];
  fcntl(pipe.write_, F_SETPIPE_SZ, static_cast<int>(capacity));  // a smaller pipe still works
  // The kernel rounds the size up, so the real one is read back: with 4096-byte pages, asking for
  // 100000 gives 131072.
  const int actual = fcntl(pipe.write_, F_GETPIPE_SZ);
  pipe.capacity_ = actual > 0 ? static_cast<std::size_t>(actual) : 4096;
  return pipe;
}

std::ptrdiff_t TPipe::FillFrom(TNativeSocket socket) const {
  return Moved(socket, write_, capacity_);
}

// The socket may take less than `length`; the rest stays in the pipe for a later call with the
// remaining count.
std::ptrdiff_t TPipe::DrainTo(TNativeSocket socket, std::size_t length) const {
  return Moved(read_, socket, length);
}

void TPipe::Close() noexcept {
  if (read_ >= 0) ::close(read_);
  if (write_ >= 0) ::close(write_);
  // Resetting the ends makes a second Close harmless and the pipe test as empty.
  read_ = write_ = -1;
  capacity_ = 0;
}

#else

bool SpliceAvailable() {
  return false;
}

TPipe TPipe::Create(std::size_t) {
  return TPipe();
}

// Create gives only empty pipes here, so there is nothing to move through and failure is the one
// result.
std::ptrdiff_t TPipe::FillFrom(TNativeSocket) const {
  return kSocketFailed;
}

std::ptrdiff_t TPipe::DrainTo(TNativeSocket, std::size_t) const {
  return kSocketFailed;
}

// No descriptor is ever opened on these systems, so none needs closing.
void TPipe::Close() noexcept {}

#endif

}  // namespace dbtap
