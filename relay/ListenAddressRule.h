#pragma once

#include <asio/ip/tcp.hpp>

namespace dbtap {

// How the listening socket claims its port, set between open and bind, so a
// second live listener on the port always fails to bind.
//   POSIX:   address reuse, so a restarted relay binds while its old
//            connections linger in TIME_WAIT; a live listener still holds the
//            port against it (EADDRINUSE).
//   Windows: the system's default, no option at all. A second listener fails
//            with WSAEADDRINUSE, a restarted relay binds past its old
//            connections at once, and programs of other users cannot take the
//            port with SO_REUSEADDR. (Address reuse would let any program bind
//            over it; exclusive use would keep a restarted relay out while its
//            old connections linger.)
void ClaimListenAddress(asio::ip::tcp::acceptor& acceptor, asio::error_code& error);

// The error a failed bind of the listening port stands for. Windows refuses a
// port another program holds exclusively with "access denied" (WSAEACCES):
// when a listener holds the port, that is the port being in use.
int BindFailure(const asio::error_code& error, unsigned short port);

}  // namespace dbtap
