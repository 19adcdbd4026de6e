/*
 * Gives a pipe's two descriptors one owner: a move leaves the source at -1, so it is no longer
 * valid.
 */
#include "Pipe.h"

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
    // Overwriting descriptors still held would leak them.
    Close();
    read_ = std::exchange(other.read_, -1);
    write_ = std::exchange(other.write_, -1);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

}  // namespace dbtap
