#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace dbtap {

// dbtap's fixed addresses: clients connect to the listening port on every
// local IPv4 address, and every connection goes on to the database server at
// the mapped host and port.
inline constexpr std::uint16_t kDesignDefaultPort = 3051;
inline constexpr std::string_view kDesignMappedHost = "localhost";
inline constexpr std::uint16_t kDesignMappedPort = 3050;

// The relay's design values. There is deliberately no greeting, no connection
// limit and no outbound connect time limit: the relay never writes to a client
// anything the server did not send, and never refuses a client itself.
struct TRelaySettings {
  std::uint16_t DefaultPort = kDesignDefaultPort;  // listening port, all local IPv4 addresses
  // "localhost" (any case) means 127.0.0.1, no lookup; otherwise a numeric
  // IPv4 address, never looked up.
  std::string MappedHost{kDesignMappedHost};
  std::uint16_t MappedPort = kDesignMappedPort;  // where every connection is forwarded
  // As many waiting connects as the system allows (it caps the value). With a
  // short queue a burst of connects gets SYN cookies, and a cookie connection
  // that finds the queue full is reset once its client sends on.
  int ListenBacklog = std::numeric_limits<int>::max();
  std::size_t ReceiveBlockSize = 32768;  // one client receive = one block to the server
  std::chrono::milliseconds ShutdownWait{5000};
  std::chrono::milliseconds ShutdownPoll{250};

  // How the relay runs, not what it does: connection threads (0: one per
  // processor), and whether replies move socket to socket through a pipe
  // (Linux splice) when the I/O handler allows it.
  unsigned WorkerThreads = 0;
  bool SpliceReplies = true;
};

// Raised by TRelayServer::SetActive(true) when the listening socket cannot be
// bound. Its text is the one shown to the user:
//   "Could not bind socket. Address and port are already in use."
//   "Socket Error # N\r\n<one-line description>"
class TRelayBindError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The IPv4 address (host byte order) that the mapped host names: "localhost",
// in any case, is the loopback address 127.0.0.1; otherwise only a dotted
// numeric IPv4 address is taken. No name is ever looked up, so anything else
// has no address.
std::optional<std::uint32_t> MappedAddress(std::string_view host);

}  // namespace dbtap
