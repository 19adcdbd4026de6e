#pragma once

#include <cstddef>

namespace dbtap {

// A kernel pipe used to move replies from the server socket to the client
// socket without copying them through user memory (Linux splice, Splice.h);
// elsewhere it is never valid. Both ends are non-blocking. Empty (invalid)
// after a failed creation or a move.
class TPipe {
 public:
  TPipe() = default;
  ~TPipe();
  TPipe(TPipe&& other) noexcept;
  TPipe& operator=(TPipe&& other) noexcept;
  TPipe(const TPipe&) = delete;
  TPipe& operator=(const TPipe&) = delete;

  // A new pipe of at least `capacity` bytes where the system allows it, or an
  // invalid one when no descriptors are left.
  static TPipe Create(std::size_t capacity);

  bool Valid() const { return read_ >= 0; }
  int ReadEnd() const { return read_; }
  int WriteEnd() const { return write_; }
  std::size_t Capacity() const { return capacity_; }

 private:
  void Close() noexcept;

  int read_ = -1;
  int write_ = -1;
  std::size_t capacity_ = 0;
};

}  // namespace dbtap
