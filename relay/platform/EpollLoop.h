#pragma once

#include <sys/epoll.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "relay/platform/Completion.h"
#include "relay/platform/RelayPlatform.h"

namespace dbtap {

// The event loop of one relay thread on Linux: one epoll set in which a
// socket is registered once, edge-triggered for reading and writing, and
// stays until it is closed.
//
// The loop remembers for each socket whether its last receive drained it: a
// receive shorter than asked, or one that found nothing. A receive started on
// a drained socket waits for the system to report new bytes; on any other
// socket it is tried as soon as the loop has finished what it is doing now.
// A wait thus costs no system call of its own: no failed receive to learn
// that nothing is there, no change to the epoll set. Once the system has
// reported the peer's end (or a failure), no further report comes: the
// socket is never taken as drained again, and receives go on until they
// meet the end.
//
// A receive completes with (0, length), (0, 0) at the end of the stream, or
// (error number, 0); a wait for writability with 0, or with the error the
// socket reports. Completions never run inside the call that started them.
// Cancelled operations complete with ECANCELED, from the loop, later.
//
// Everything but Post and Stop runs on the loop's own thread.
class TEpollLoop {
 public:
  using TWatch = std::uint64_t;  // one registration of one socket
  using TReceived = TCompletion<void(int error, std::size_t length)>;
  using TWaited = TCompletion<void(int error)>;
  static constexpr TWatch kNoWatch = ~TWatch{0};

  // Throws std::system_error when the system gives no epoll set or event.
  TEpollLoop();
  // Drops every operation still pending, and with it what its completion holds.
  ~TEpollLoop();
  TEpollLoop(const TEpollLoop&) = delete;
  TEpollLoop& operator=(const TEpollLoop&) = delete;

  // Registers a socket the loop does not know yet: kNoWatch when the system
  // refuses it (std::bad_alloc without memory for its state). The socket
  // stays the caller's to close, after Forget.
  TWatch Watch(TNativeSocket socket);
  // Cancels the socket's pending operations and forgets it; the system drops
  // the registration itself when the socket is closed.
  void Forget(TWatch watch) noexcept;

  // At most one of each pending per socket.
  void Receive(TWatch watch, std::uint8_t* data, std::size_t length, TReceived done);
  void WaitWritable(TWatch watch, TWaited done);
  // A receive made now, as ReceiveSome, that also tells the loop when it
  // drained the socket.
  std::ptrdiff_t ReceiveNow(TWatch watch, std::uint8_t* data, std::size_t length);

  // From any thread: runs `work` on the loop's thread, in the order posted.
  void Post(std::function<void()> work);
  // Runs until Stop; what a completion throws leaves Run. Run may be called
  // again, after a Stop too.
  void Run();
  // From any thread: Run returns once the completion now running (if any) has returned.
  void Stop();

 private:
  struct TSocketState {
    TNativeSocket Socket = kNoSocket;
    std::uint32_t Generation = 0;
    bool Drained = true;
    bool ReadEnded = false;  // the peer's end or a failure was reported
    bool Broken = false;     // a failure or a hang-up was reported
    std::uint8_t* Data = nullptr;
    std::size_t Length = 0;
    TReceived ReceiveDone;
    TWaited WriteDone;
  };

  TSocketState* Find(TWatch watch);
  static std::ptrdiff_t ReceiveOn(TSocketState& state, std::uint8_t* data, std::size_t length);
  // Completes `done` with `error` on the loop's next turn.
  void CompleteLater(TReceived done, int error);
  void CompleteLater(TWaited done, int error);
  void Dispatch(const epoll_event& event);
  void TryReceive(TWatch watch);
  void RunPosted();
  void RunReady();
  void Wake();
  void DropAll() noexcept;

  int epoll_ = -1;
  int wake_ = -1;  // an eventfd: Post and Stop wake the loop with it
  std::vector<TSocketState> sockets_;
  std::vector<std::uint32_t> free_;
  // Receives to try on the next turn, and completions to run then.
  std::vector<TWatch> ready_;
  std::vector<TCompletion<void()>> later_;
  std::array<epoll_event, 128> events_{};

  std::mutex posted_mutex_;
  std::vector<std::function<void()>> posted_;
  std::atomic<bool> stopped_{false};
};

}  // namespace dbtap
