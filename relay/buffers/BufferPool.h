#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "relay/platform/RelayPlatform.h"

namespace dbtap {

// The buffers a connection borrows from its worker: a receive block, and on
// Linux a pipe that moves replies socket to socket. The worker lends each for
// one step only (TLent); a connection takes one for itself (THeld) only while
// it holds bytes the other side could not take yet, so an idle connection
// holds no buffer at all.

using TBlockBuffer = std::unique_ptr<std::uint8_t[]>;

template <typename TBuffer>
class THeld;

// One of the pool's buffers, lent to one step of one connection. Only the pool
// makes one, as a local of the step; it cannot be copied, moved or made on the
// heap, so it ends with the step. Its bytes are overwritten by the next step
// of any connection of the worker: bytes that must outlive the step go into a
// THeld, which takes the buffer itself, or are discarded with it. False when
// no buffer could be made (a pipe, with no descriptors left or no splice).
template <typename TBuffer>
class TLent {
 public:
  TLent(const TLent&) = delete;
  TLent& operator=(const TLent&) = delete;
  static void* operator new(std::size_t) = delete;
  static void* operator new[](std::size_t) = delete;

  explicit operator bool() const { return static_cast<bool>(slot_); }
  const TBuffer& operator*() const { return slot_; }
  const TBuffer* operator->() const { return &slot_; }
  std::uint8_t* Data() const requires std::is_same_v<TBuffer, TBlockBuffer> { return slot_.get(); }
  // How many bytes it takes: the block size, or the pipe's capacity.
  std::size_t Size() const { return size_; }

  // Drops the buffer with whatever it still holds; the pool makes another.
  void Discard() { slot_ = TBuffer(); }

 private:
  friend class TBufferPool;
  friend class THeld<TBuffer>;
  TLent(TBuffer& slot, std::size_t size) : slot_(slot), size_(size) {}

  TBuffer& slot_;
  std::size_t size_;
};

// Bytes a connection keeps across steps because the other side could not
// take them yet, in a buffer of the connection's own taken from the lent one,
// so no other connection's step can touch them. Empty when nothing is held.
template <typename TBuffer>
class THeld {
 public:
  // Takes the lent buffer (the pool makes or picks another for the next step)
  // and holds its bytes [offset, offset + length): a pipe holds its first
  // `length` bytes, at offset 0.
  void Take(TLent<TBuffer>& lent, std::size_t offset, std::size_t length) {
    buffer_ = std::move(lent.slot_);
    offset_ = offset;
    length_ = length;
  }

  const TBuffer& operator*() const { return buffer_; }
  const std::uint8_t* Data() const requires std::is_same_v<TBuffer, TBlockBuffer> {
    return buffer_.get() + offset_;
  }
  std::size_t Length() const { return length_; }
  bool Empty() const { return length_ == 0; }

  // The first `count` held bytes have been taken by the other side.
  void Consume(std::size_t count) {
    count = std::min(count, length_);
    offset_ += count;
    length_ -= count;
  }
  // Gives up the buffer (to return it to the pool) once every byte is taken.
  TBuffer Release() {
    offset_ = length_ = 0;
    return std::move(buffer_);
  }

 private:
  TBuffer buffer_{};
  std::size_t offset_ = 0;
  std::size_t length_ = 0;
};

// A worker's buffers: the block and the pipe it lends, made when first lent,
// and a few spares that connections gave back after holding them, so the next
// connection that must hold bytes takes one without an allocation.
class TBufferPool {
 public:
  explicit TBufferPool(std::size_t block_size) : block_size_(block_size) {}

  TLent<TBlockBuffer> LendBlock() {
    return {blocks_.Ready(
                [this] { return std::make_unique_for_overwrite<std::uint8_t[]>(block_size_); }),
            block_size_};
  }
  TLent<TPipe> LendPipe() {
    TPipe& pipe = pipes_.Ready([] { return TPipe::Create(kPipeCapacity); });
    return {pipe, pipe.Capacity()};
  }
  void Return(TBlockBuffer block) { blocks_.Return(std::move(block)); }
  void Return(TPipe pipe) { pipes_.Return(std::move(pipe)); }

 private:
  static constexpr std::size_t kPipeCapacity = 256 * 1024;

  // The buffer to lend and the spares of one kind.
  template <typename TBuffer, std::size_t kSpares>
  class TStock {
   public:
    // The buffer lent last, else a spare, else a new one from `make`.
    template <typename TMake>
    TBuffer& Ready(TMake&& make) {
      if (!lent_) {
        if (!spares_.empty()) {
          lent_ = std::move(spares_.back());
          spares_.pop_back();
        } else {
          lent_ = make();
        }
      }
      return lent_;
    }
    void Return(TBuffer buffer) {
      if (!lent_) {
        lent_ = std::move(buffer);
      } else if (spares_.size() < kSpares) {
        spares_.push_back(std::move(buffer));
      }
    }

   private:
    TBuffer lent_{};
    std::vector<TBuffer> spares_;
  };

  std::size_t block_size_;
  TStock<TBlockBuffer, 4> blocks_;
  TStock<TPipe, 2> pipes_;
};

}  // namespace dbtap
