/*
 * Keeps an unlocked intrusive list for one worker's thread, and a mutex-guarded count that other
 * threads can wait on until it reaches zero.
 */
#include "relay/connection/RelayLinks.h"

#include <algorithm>

#include "relay/connection/RelayLink.h"

namespace dbtap {

void TLinkList::Add(TNode& node) {
  node.previous_ = last_;
  node.next_ = nullptr;
  if (last_) last_->next_ = &node;
  last_ = &node;
  node.listed_ = true;
}

void TLinkList::Remove(TNode& node) {
  if (!node.listed_) return;
  if (node.next_)
    node.next_->previous_ = node.previous_;
  else
    last_ = node.previous_;
  // The first node has no predecessor, and there is no head pointer to update.
  if (node.previous_) node.previous_->next_ = node.next_;
  node.previous_ = node.next_ = nullptr;
  node.listed_ = false;
}

TRelayLink* TLinkList::Last() const {
  return static_cast<TRelayLink*>(last_);
}

void TLinkCounter::Add() {
  std::lock_guard lock(mutex_);
  ++count_;
}

void TLinkCounter::Remove() {
  std::lock_guard lock(mutex_);
  if (--count_ == 0) none_left_.notify_all();
}

std::size_t TLinkCounter::Count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

bool TLinkCounter::WaitForNone(std::chrono::milliseconds limit, std::chrono::milliseconds slice) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (count_ == 0) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    // With a limit of 250 ms and a slice of 100 ms, unnotified waits end near 100, 200 and 250 ms;
    // the count is tested before the deadline, so a zero limit still reports none left.
    none_left_.wait_until(lock, std::min(deadline, now + slice));
  }
}

}  // namespace dbtap
