#pragma once

#include <asio/buffer.hpp>
#include <asio/error.hpp>
#include <asio/version.hpp>

#include <cstddef>
#include <memory>
#include <utility>

#include "RelaySocket.h"

// Asio 1.22's epoll reactor takes a reactor operation of the caller's own; on
// every other event loop the lead is an ordinary asynchronous receive.
#if defined(ASIO_HAS_EPOLL) && !defined(ASIO_HAS_IO_URING_AS_DEFAULT) && \
    ASIO_VERSION >= 102200 && ASIO_VERSION < 102300
#define DBTAP_LEAD_ON_REACTOR 1
#include <asio/detail/epoll_reactor.hpp>
#include <asio/detail/reactor_op.hpp>
#include <sys/socket.h>

#include <cerrno>
#else
#define DBTAP_LEAD_ON_REACTOR 0
#endif

namespace dbtap {

// The receive a connection waits with on one of its sockets: it takes the
// block's first bytes (the lead) as soon as the socket is readable and then
// calls the owner's `Step(error, length)`.
//
// On Linux the receive is an operation of its own, held by the connection and
// queued on the event loop directly: no allocation per wait, and a receive
// that found the socket drained marks it so, which spares the empty
// speculative receive Asio would make before the next wait.
template <typename TOwner>
class TLeadReceive
#if DBTAP_LEAD_ON_REACTOR
    : private asio::detail::reactor_op
#endif
{
 public:
  using TStep = void (TOwner::*)(const asio::error_code&, std::size_t);

  explicit TLeadReceive(TStep step)
#if DBTAP_LEAD_ON_REACTOR
      : reactor_op(asio::error_code(), &Perform, &Complete),
#else
      :
#endif
        step_(step) {
  }
  TLeadReceive(const TLeadReceive&) = delete;
  TLeadReceive& operator=(const TLeadReceive&) = delete;

  // Starts the receive into `buffer`; `owner` stays alive until the step has
  // run or the socket is closed. One receive at a time.
  void Start(TRelaySocket& socket, std::shared_ptr<TOwner> owner, asio::mutable_buffer buffer) {
#if DBTAP_LEAD_ON_REACTOR
    ec_ = asio::error_code();
    bytes_transferred_ = 0;
    buffer_ = buffer;
    owner_ = std::move(owner);
    auto& implementation = socket.Implementation();
    socket_ = implementation.socket_;
    asio::use_service<asio::detail::epoll_reactor>(socket.get_executor().context())
        .start_op(asio::detail::epoll_reactor::read_op, implementation.socket_,
                  implementation.reactor_data_, this, false, true);
#else
    socket.async_receive(buffer, [owner = std::move(owner), step = step_](
                                     const asio::error_code& error, std::size_t length) {
      ((*owner).*step)(error, length);
    });
#endif
  }

 private:
#if DBTAP_LEAD_ON_REACTOR
  static status Perform(reactor_op* base) {
    auto* self = static_cast<TLeadReceive*>(base);
    for (;;) {
      const ssize_t received =
          ::recv(self->socket_, self->buffer_.data(), self->buffer_.size(), MSG_DONTWAIT);
      if (received > 0) {
        self->bytes_transferred_ = static_cast<std::size_t>(received);
        return self->bytes_transferred_ < self->buffer_.size() ? done_and_exhausted : done;
      }
      if (received == 0) {
        self->ec_ = asio::error::eof;
        return done;
      }
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return not_done;
      self->ec_ = asio::error_code(errno, asio::error::get_system_category());
      return done;
    }
  }

  // Runs the step, or only lets the owner go when the event loop is being
  // destroyed (`owner` null). The owner may end with this call, so nothing of
  // the operation is touched after the step.
  static void Complete(void* owner, asio::detail::scheduler_operation* base,
                       const asio::error_code&, std::size_t) {
    auto* self = static_cast<TLeadReceive*>(base);
    const std::shared_ptr<TOwner> held = std::move(self->owner_);
    if (owner == nullptr) return;
    const asio::error_code error = self->ec_;
    ((*held).*(self->step_))(error, self->bytes_transferred_);
  }

  asio::mutable_buffer buffer_;
  asio::detail::socket_type socket_ = asio::detail::invalid_socket;
  std::shared_ptr<TOwner> owner_;
#endif
  TStep step_;
};

}  // namespace dbtap
