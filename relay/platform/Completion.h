/*
 * Stores a callable behind a table of three functions (call, move, destroy) chosen when the
 * callable comes in, so its type is forgotten without a virtual class. The buffer holds either the
 * callable or a pointer to it, and only the table knows which. A null table means empty: moving
 * hands the table over, and resetting clears it.
 */
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace dbtap {

// What an operation calls once it has completed: any callable, moved in and
// called once or dropped. One as small as a connection's steps (a shared
// pointer and the step to resume) is held in place, so starting an operation
// allocates nothing; a larger one is held on the heap.
template <typename TSignature>
class TCompletion;

template <typename... TArgs>
class TCompletion<void(TArgs...)> {
 public:
  TCompletion() noexcept = default;
  TCompletion(std::nullptr_t) noexcept {}

  template <typename TCallable>
  requires(!std::is_same_v<std::decay_t<TCallable>, TCompletion> &&
           std::is_invocable_v<std::decay_t<TCallable>&, TArgs...>)
      TCompletion(TCallable&& callable) {  // NOLINT(google-explicit-constructor): as std::function
    using T = std::decay_t<TCallable>;
    if constexpr (kFitsInPlace<T>) {
      ::new (static_cast<void*>(place_)) T(std::forward<TCallable>(callable));
      table_ = &kInPlace<T>;
    } else {
      ::new (static_cast<void*>(place_)) T*(new T(std::forward<TCallable>(callable)));
      table_ = &kOnHeap<T>;
    }
  }

  TCompletion(TCompletion&& other) noexcept { Take(other); }
  TCompletion& operator=(TCompletion&& other) noexcept {
    if (this != &other) {
      Reset();
      Take(other);
    }
    return *this;
  }
  TCompletion& operator=(std::nullptr_t) noexcept {
    Reset();
    return *this;
  }
  TCompletion(const TCompletion&) = delete;
  TCompletion& operator=(const TCompletion&) = delete;
  ~TCompletion() { Reset(); }

  explicit operator bool() const noexcept { return table_ != nullptr; }
  // Must not be empty, since the call goes through the table. The callable stays held afterwards,
  // until a move, a reset or destruction.
  void operator()(TArgs... args) { table_->Call(place_, std::forward<TArgs>(args)...); }

 private:
  // With 8-byte pointers this is 48 bytes: a 40-byte callable can stay in place, a 56-byte one
  // goes to the heap.
  static constexpr std::size_t kPlace = 6 * sizeof(void*);

  struct TTable {
    void (*Call)(void* place, TArgs... args);
    void (*Move)(void* from, void* to) noexcept;
    void (*Destroy)(void* place) noexcept;
  };

  // Moves are noexcept, so a callable whose own move may throw goes to the heap, where a move
  // copies just the pointer.
  template <typename T>
  static constexpr bool kFitsInPlace =
      sizeof(T) <= kPlace &&
      alignof(T) <= alignof(std::max_align_t) && std::is_nothrow_move_constructible_v<T>;

  template <typename T>
  static T& InPlace(void* place) noexcept {
    return *std::launder(static_cast<T*>(place));
  }

  template <typename T>
  static constexpr TTable kInPlace{
      [](void* place, TArgs... args) { InPlace<T>(place)(std::forward<TArgs>(args)...); },
      [](void* from, void* to) noexcept {
        ::new (to) T(std::move(InPlace<T>(from)));
        InPlace<T>(from).~T();
      },
      [](void* place) noexcept { InPlace<T>(place).~T(); },
  };

  template <typename T>
  static constexpr TTable kOnHeap{
      [](void* place, TArgs... args) { (*InPlace<T*>(place))(std::forward<TArgs>(args)...); },
      [](void* from, void* to) noexcept { ::new (to) T*(InPlace<T*>(from)); },
      [](void* place) noexcept { delete InPlace<T*>(place); },
  };

  // Expects this object to be empty, because it overwrites place_ without destroying anything.
  // Move has already ended the source's object, so the source's table must go too, or it would be
  // destroyed twice.
  void Take(TCompletion& other) noexcept {
    if (!other.table_) return;
    other.table_->Move(other.place_, place_);
    table_ = std::exchange(other.table_, nullptr);
  }

  void Reset() noexcept {
    // The table is cleared before Destroy runs, so a destructor that leads back here finds nothing
    // left to destroy.
    if (table_) std::exchange(table_, nullptr)->Destroy(place_);
  }

  alignas(std::max_align_t) unsigned char place_[kPlace];
  const TTable* table_ = nullptr;
};

}  // namespace dbtap
