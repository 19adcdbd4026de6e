/*
 * Turns epoll events into completions on one thread. Each turn of Run waits for events, dispatches
 * them, then runs what was put off: receives on sockets that may still hold bytes, and completions
 * of operations that were cancelled or could not start. A socket's state lives in a reusable slot,
 * and each use looks it up again by its watch, because a completion may forget the socket or grow
 * the slot vector. Other threads reach the loop through a locked queue, an atomic stop flag and an
 * eventfd that ends the wait.
 */
#include "relay/platform/EpollLoop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace dbtap {

namespace {

// Ends and errors count as readable, so that a pending receive is tried and meets the end or the
// error itself.
constexpr std::uint32_t kReadEvents = EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR;
constexpr std::uint32_t kWriteEvents = EPOLLOUT | EPOLLHUP | EPOLLERR;
constexpr std::uint32_t kEndEvents = EPOLLRDHUP | EPOLLHUP | EPOLLERR;
constexpr std::uint32_t kBrokenEvents = EPOLLHUP | EPOLLERR;
// The wake event's key: no registration ever has it.
constexpr std::uint64_t kWakeKey = TEpollLoop::kNoWatch;

std::uint32_t IndexOf(TEpollLoop::TWatch watch) {
  return static_cast<std::uint32_t>(watch);
}

// A watch holds the generation in its high 32 bits and the slot index in its low 32: generation 3
// in slot 5 is 0x0000000300000005.
std::uint32_t GenerationOf(TEpollLoop::TWatch watch) {
  return static_cast<std::uint32_t>(watch >> 32);
}

int Checked(int result, const char* what) {
  if (result < 0) throw std::system_error(errno, std::system_category(), what);
  return result;
}

// The error a socket reports, or 0.
int SocketError(TNativeSocket socket) {
  return ConnectResult(socket);
}

}  // namespace

TEpollLoop::TEpollLoop() {
  epoll_ = Checked(::epoll_create1(EPOLL_CLOEXEC), "epoll_create1");
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = kWakeKey;
  if (wake_ < 0 || ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event) != 0) {
    // Saved first, because the close calls below may change errno.
    const int error = errno;
    if (wake_ >= 0) ::close(wake_);
    ::close(epoll_);
    throw std::system_error(error, std::system_category(), "eventfd");
  }
}

TEpollLoop::~TEpollLoop() {
  DropAll();
  ::close(wake_);
  ::close(epoll_);
}

// Completions hold what they complete (a connection and its sockets), whose
// end forgets more sockets: everything is taken out of the loop before any
// of it is dropped, until nothing is left.
void TEpollLoop::DropAll() noexcept {
  for (;;) {
    std::vector<std::function<void()>> work;
    {
      std::lock_guard lock(posted_mutex_);
      work.swap(posted_);
    }
    std::vector<TSocketState> sockets;
    sockets.swap(sockets_);
    // The indexes must go with the slots they point into. With no slots left, a Forget called
    // while the completions are destroyed finds nothing and returns.
    free_.clear();
    std::vector<TCompletion<void()>> later;
    later.swap(later_);
    ready_.clear();
    if (work.empty() && sockets.empty() && later.empty()) return;
  }
}

TEpollLoop::TSocketState* TEpollLoop::Find(TWatch watch) {
  const std::uint32_t index = IndexOf(watch);
  if (index >= sockets_.size()) return nullptr;
  TSocketState& state = sockets_[index];
  // A slot may already serve another socket; the generation tells an old watch from the current
  // one.
  return state.Generation == GenerationOf(watch) && state.Socket != kNoSocket ? &state : nullptr;
}

TEpollLoop::TWatch TEpollLoop::Watch(TNativeSocket socket) {
  std::uint32_t index;
  if (free_.empty()) {
    index = static_cast<std::uint32_t>(sockets_.size());
    sockets_.emplace_back();
  } else {
    index = free_.back();
    free_.pop_back();
  }
  TSocketState& state = sockets_[index];
  const TWatch watch = (TWatch{state.Generation} << 32) | index;
  epoll_event event{};
  event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
  event.data.u64 = watch;
  if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, socket, &event) != 0) {
    free_.push_back(index);
    return kNoWatch;
  }
  state.Socket = socket;
  state.Drained = true;  // the registration reports bytes already there
  return watch;
}

void TEpollLoop::Forget(TWatch watch) noexcept {
  TSocketState* state = Find(watch);
  if (!state) return;
  try {
    // Completed through the queue and not here, so the caller of Forget is not re-entered by its
    // own completion.
    if (state->ReceiveDone) CompleteLater(std::move(state->ReceiveDone), ECANCELED);
    if (state->WriteDone) CompleteLater(std::move(state->WriteDone), ECANCELED);
  } catch (...) {
    // No memory to complete them later: they are dropped with the state below.
  }
  // Raising the generation makes the old watch stale: after slot 5 goes from generation 3 to 4, an
  // event still carrying 3 finds nothing.
  const std::uint32_t generation = state->Generation + 1;
  *state = TSocketState();
  state->Generation = generation;
  try {
    free_.push_back(IndexOf(watch));
  } catch (...) {
    // The slot is lost, not reused.
  }
}

void TEpollLoop::Receive(TWatch watch, std::uint8_t* data, std::size_t length, TReceived done) {
  TSocketState* state = Find(watch);
  if (!state) return CompleteLater(std::move(done), ECANCELED);
  state->Data = data;
  state->Length = length;
  state->ReceiveDone = std::move(done);
  // A drained socket needs no entry, as its next read event tries the receive. Otherwise bytes may
  // be left that edge triggering will not report again, so the next turn must try.
  if (!state->Drained) ready_.push_back(watch);
}

void TEpollLoop::WaitWritable(TWatch watch, TWaited done) {
  TSocketState* state = Find(watch);
  if (!state) return CompleteLater(std::move(done), ECANCELED);
  // A broken socket may give no further edge, so waiting for one could last forever.
  if (state->Broken) return CompleteLater(std::move(done), SocketError(state->Socket));
  state->WriteDone = std::move(done);
}

std::ptrdiff_t TEpollLoop::ReceiveNow(TWatch watch, std::uint8_t* data, std::size_t length) {
  TSocketState* state = Find(watch);
  return state ? ReceiveOn(*state, data, length) : kSocketFailed;
}

std::ptrdiff_t TEpollLoop::ReceiveOn(TSocketState& state, std::uint8_t* data, std::size_t length) {
  const std::ptrdiff_t received = ReceiveSome(state.Socket, data, length);
  const bool short_read = received == kSocketWouldBlock ||
                          (received > 0 && static_cast<std::size_t>(received) < length);
  // Asking for 4096 and getting 1000 marks the socket drained; getting all 4096 does not, since
  // more may be waiting.
  if (short_read && !state.ReadEnded) state.Drained = true;
  return received;
}

void TEpollLoop::CompleteLater(TReceived done, int error) {
  later_.push_back([done = std::move(done), error]() mutable { done(error, 0); });
}

void TEpollLoop::CompleteLater(TWaited done, int error) {
  later_.push_back([done = std::move(done), error]() mutable { done(error); });
}

// A receive that comes short or finds nothing leaves the socket drained; the
// next event says when more came.
void TEpollLoop::TryReceive(TWatch watch) {
  TSocketState* state = Find(watch);
  if (!state || !state->ReceiveDone || state->Drained) return;
  const std::ptrdiff_t received = ReceiveOn(*state, state->Data, state->Length);
  if (received == kSocketWouldBlock) return;
  // Taken out of the state before it is called, so the completion can start the next receive on
  // this same socket.
  TReceived done = std::move(state->ReceiveDone);
  if (received >= 0) return done(0, static_cast<std::size_t>(received));
  done(errno ? errno : EIO, 0);
}

void TEpollLoop::Dispatch(const epoll_event& event) {
  if (event.data.u64 == kWakeKey) {
    std::uint64_t count;
    while (::read(wake_, &count, sizeof count) < 0 && errno == EINTR) {
    }
    // The counter is read before the queue is taken. In the other order, a Post between the two
    // would have its wake swallowed and its work left waiting.
    return RunPosted();
  }
  const TWatch watch = event.data.u64;
  TSocketState* state = Find(watch);
  if (!state) return;  // forgotten while this event waited
  if (event.events & kEndEvents) state->ReadEnded = true;
  if (event.events & kBrokenEvents) state->Broken = true;
  if (event.events & kReadEvents) {
    state->Drained = false;
    TryReceive(watch);
    // The completion may have forgotten this socket, or watched a new one and so moved the vector;
    // the old pointer can't be used.
    state = Find(watch);
  }
  if (state && (event.events & kWriteEvents) && state->WriteDone) {
    TWaited done = std::move(state->WriteDone);
    done((event.events & EPOLLERR) ? SocketError(state->Socket) : 0);
  }
}

void TEpollLoop::RunPosted() {
  std::vector<std::function<void()>> work;
  {
    std::lock_guard lock(posted_mutex_);
    // Swapped out so that the work runs without the lock and may itself call Post.
    work.swap(posted_);
  }
  for (auto& item : work) {
    if (stopped_.load(std::memory_order_acquire)) return;
    item();
  }
}

// Receives started on sockets that were not drained, and cancelled
// completions, each in the order they came; what they start runs next turn.
void TEpollLoop::RunReady() {
  std::vector<TWatch> ready;
  // Receives started by these completions land in the fresh list, so a socket that stays full of
  // data can't keep the loop from its other events.
  ready.swap(ready_);
  for (const TWatch watch : ready) TryReceive(watch);
  std::vector<TCompletion<void()>> later;
  later.swap(later_);
  for (auto& done : later) done();
}

void TEpollLoop::Post(std::function<void()> work) {
  bool wake;
  {
    std::lock_guard lock(posted_mutex_);
    // Only the first item in an empty queue needs a wake, because RunPosted takes the whole queue:
    // three posts before the loop gets there cost one write.
    wake = posted_.empty();
    posted_.push_back(std::move(work));
  }
  if (wake) Wake();
}

void TEpollLoop::Stop() {
  stopped_.store(true, std::memory_order_release);
  Wake();
}

void TEpollLoop::Wake() {
  const std::uint64_t one = 1;
  while (::write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void TEpollLoop::Run() {
  while (!stopped_.load(std::memory_order_acquire)) {
    // With work put off for this turn, epoll_wait only polls; otherwise it sleeps until an event
    // or a wake.
    const int timeout = ready_.empty() && later_.empty() ? -1 : 0;
    const int count =
        ::epoll_wait(epoll_, events_.data(), static_cast<int>(events_.size()), timeout);
    if (count < 0 && errno != EINTR) Checked(count, "epoll_wait");
    for (int i = 0; i < count && !stopped_.load(std::memory_order_acquire); ++i)
      Dispatch(events_[i]);
    if (!stopped_.load(std::memory_order_acquire)) RunReady();
  }
  stopped_.store(false, std::memory_order_release);  // a later Run runs again
}

}  // namespace dbtap
