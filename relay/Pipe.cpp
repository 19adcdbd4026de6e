#include "Pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace dbtap {

TPipe::~TPipe() {
  Close();
}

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

TPipe TPipe::Create(std::size_t capacity) {
  int ends[2];
  TPipe pipe;
  if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return pipe;
  pipe.read_ = ends[0];
  pipe.write_ = ends[1];
  fcntl(pipe.write_, F_SETPIPE_SZ, static_cast<int>(capacity));  // a smaller pipe still works
  const int actual = fcntl(pipe.write_, F_GETPIPE_SZ);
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
