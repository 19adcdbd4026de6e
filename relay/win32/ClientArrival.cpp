#include "ClientArrival.h"

#include <winsock2.h>

namespace dbtap {

TClientArrival::TClientArrival(asio::ip::tcp::acceptor& acceptor)
    : acceptor_(acceptor), event_(acceptor.get_executor()) {}

// The event is reset by hand (Rearm); the system sets it again for the next
// client once an accept has been called.
void TClientArrival::Watch(asio::error_code& error) {
  const WSAEVENT event = ::WSACreateEvent();
  if (event == WSA_INVALID_EVENT) {
    error.assign(::WSAGetLastError(), asio::system_category());
    return;
  }
  if (::WSAEventSelect(acceptor_.native_handle(), event, FD_ACCEPT) != 0) {
    error.assign(::WSAGetLastError(), asio::system_category());
    ::WSACloseEvent(event);
    return;
  }
  event_.assign(event, error);
  if (error) ::WSACloseEvent(event);
}

void TClientArrival::Rearm() noexcept {
  if (event_.is_open()) ::WSAResetEvent(event_.native_handle());
}

void TClientArrival::Close() noexcept {
  asio::error_code ignored;
  event_.close(ignored);
}

}  // namespace dbtap
