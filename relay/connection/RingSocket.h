#pragma once

// Linux with io_uring (liburing, DBTAP_IO_URING): a relayed socket whose waits
// are requests to the kernel's io_uring instead of the event loop's epoll.
// A waiting receive then costs no system call of its own: the kernel takes the
// bytes once they come, and a worker submits and collects many requests per
// call. On epoll every receive a connection waits with is first tried at once
// (Asio's speculative receive), which after a drained socket is a failed
// system call per wait.
//
// Asio 1.22 picks a socket's back end when it is compiled; this is its io_uring
// socket service chosen while running instead, for the event loops that could
// start a ring (StartRing): where the kernel refuses io_uring (a container's
// system call filter, a disabled io_uring) the relay runs on epoll.

#ifdef DBTAP_IO_URING

#include <asio/detail/io_object_impl.hpp>
#include <asio/detail/io_uring_service.hpp>
#include <asio/detail/io_uring_socket_service.hpp>
#include <asio/detail/scheduler.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <sys/socket.h>

namespace dbtap {

class TRingSocket {
 public:
  explicit TRingSocket(asio::io_context& io) : impl_(0, io.get_executor()) {}

  // What the relay asks of a socket, as Asio's own sockets spell it.
  void assign(const asio::ip::tcp& protocol, int socket, asio::error_code& error) {
    impl_.get_service().assign(impl_.get_implementation(), protocol, socket, error);
  }
  int native_handle() { return impl_.get_service().native_handle(impl_.get_implementation()); }
  template <typename TOption>
  void set_option(const TOption& option) {
    asio::error_code error;
    impl_.get_service().set_option(impl_.get_implementation(), option, error);
    asio::detail::throw_error(error, "set_option");
  }
  // Closes the socket once no request of it is in the ring; until then the
  // socket is shut down, which ends its requests by themselves (a receive
  // with end of stream, a wait for writability at once). Asio 1.22 cancels a
  // request with an SQE whose user data it leaves as the slot's last user
  // set it, so the cancel's completion may complete another socket's request
  // that is still under way; and it reuses a closed socket's bookkeeping at
  // once, before the closed socket's requests have completed. So a ring
  // socket is never cancelled, nor closed with a request in the ring.
  void close(asio::error_code& error) {
    if (in_ring_ == 0) {
      impl_.get_service().close(impl_.get_implementation(), error);
      return;
    }
    if (!closing_) ::shutdown(native_handle(), SHUT_RDWR);
    closing_ = true;
    error = {};
  }

  template <typename TBuffers, typename THandler>
  void async_receive(const TBuffers& buffers, THandler&& handler) {
    auto collecting = Collecting(std::forward<THandler>(handler));
    impl_.get_service().async_receive(impl_.get_implementation(), buffers, 0, collecting,
                                      impl_.get_executor());
  }
  template <typename THandler>
  void async_wait(asio::socket_base::wait_type wait, THandler&& handler) {
    auto collecting = Collecting(std::forward<THandler>(handler));
    impl_.get_service().async_wait(impl_.get_implementation(), wait, collecting,
                                   impl_.get_executor());
  }

 private:
  // Asio 1.22 hears of a ring's completions through an eventfd on the epoll
  // loop, and takes at most 128 of them per notification: the rest would wait
  // for a completion that may never come (seen as connections stalled with
  // bytes received). So every completion of a ring socket first hands the
  // loop whatever else the ring has completed; with nothing there that is a
  // look at the ring's memory, no system call.
  // The socket outlives its requests: their handlers hold its connection.
  template <typename THandler>
  auto Collecting(THandler&& handler) {
    ++in_ring_;
    return [this, handler = std::forward<THandler>(handler)](const asio::error_code& error,
                                                             auto... result) mutable {
      CollectCompletions(impl_.get_executor().context());
      if (--in_ring_ == 0 && closing_) {
        asio::error_code ignored;
        close(ignored);
      }
      handler(error, result...);
    };
  }

  static void CollectCompletions(asio::io_context& io) {
    // One event loop per thread.
    thread_local asio::io_context* loop = nullptr;
    thread_local asio::detail::io_uring_service* ring = nullptr;
    thread_local asio::detail::scheduler* scheduler = nullptr;
    if (loop != &io) {
      ring = &asio::use_service<asio::detail::io_uring_service>(io);
      scheduler = &asio::use_service<asio::detail::scheduler>(io);
      loop = &io;
    }
    asio::detail::op_queue<asio::detail::scheduler_operation> completed;
    ring->run(0, completed);
    scheduler->post_deferred_completions(completed);
  }

  asio::detail::io_object_impl<asio::detail::io_uring_socket_service<asio::ip::tcp>,
                               asio::io_context::executor_type>
      impl_;
  int in_ring_ = 0;  // requests not completed yet
  bool closing_ = false;
};

// Starts the event loop's ring: false when the kernel refuses io_uring, and
// the loop's sockets then wait on epoll.
inline bool StartRing(asio::io_context& io) noexcept {
  try {
    asio::use_service<asio::detail::io_uring_service>(io);
    return true;
  } catch (...) {
    return false;
  }
}

// Whether the event loop's sockets wait on its ring.
inline bool HasRing(asio::io_context& io) noexcept {
  return asio::has_service<asio::detail::io_uring_service>(io);
}

}  // namespace dbtap

#else

#include <asio/io_context.hpp>

namespace dbtap {

// Elsewhere there is no ring: sockets wait on the event loop's own back end.
inline bool StartRing(asio::io_context&) noexcept { return false; }
inline bool HasRing(asio::io_context&) noexcept { return false; }

}  // namespace dbtap

#endif
