#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace dbtap {

// The relay's design values. There is deliberately no greeting, no connection
// limit and no outbound connect time limit: the relay never writes to a client
// anything the server did not send, and never refuses a client itself.
struct TRelaySettings {
  std::uint16_t DefaultPort = 3051;      // listening port, all local IPv4 addresses
  std::string MappedHost = "localhost";  // "localhost" (any case) means 127.0.0.1, no lookup;
                                         // otherwise a numeric IPv4 address, never looked up
  std::uint16_t MappedPort = 3050;       // where every connection is forwarded
  int ListenBacklog = 15;
  std::size_t ReceiveBlockSize = 32768;  // one client receive = one block to the server
  std::chrono::milliseconds ShutdownWait{5000};
  std::chrono::milliseconds ShutdownPoll{250};

  // How the relay runs, not what it does: connection threads (0: one per
  // processor), and whether replies move socket to socket through a pipe
  // (Linux splice) when the I/O handler allows it.
  unsigned WorkerThreads = 0;
  bool SpliceReplies = true;
};

}  // namespace dbtap
