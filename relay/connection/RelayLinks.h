#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace dbtap {

class TRelayLink;

// The relay's bookkeeping of its connections, in two parts with two owners.
// A connection is open from its start to its close, and live until its last
// pending step has let it go.

// A worker's open connections, so that it can close them all when the relay
// is switched off. A connection is listed through the node it derives from;
// only the list touches the node's links.
class TLinkList {
 public:
  class TNode {
   protected:
    TNode() = default;
    ~TNode() = default;
    TNode(const TNode&) = delete;
    TNode& operator=(const TNode&) = delete;

   private:
    friend class TLinkList;
    TNode* previous_ = nullptr;
    TNode* next_ = nullptr;
    bool listed_ = false;
  };

  void Add(TNode& node);
  // Does nothing for a node that is not listed.
  void Remove(TNode& node);
  // The connection listed last, or none.
  TRelayLink* Last() const;

 private:
  TNode* last_ = nullptr;
};

// Counts the live relayed connections so that switching the relay off can
// wait, in bounded slices, for the last of them to end.
class TLinkCounter {
 public:
  void Add();
  void Remove();
  std::size_t Count() const;

  // Waits until no connection is left or `limit` has passed, waking at least
  // every `slice` to look again. Returns true when none is left.
  bool WaitForNone(std::chrono::milliseconds limit, std::chrono::milliseconds slice);

 private:
  mutable std::mutex mutex_;
  std::condition_variable none_left_;
  std::size_t count_ = 0;
};

}  // namespace dbtap
