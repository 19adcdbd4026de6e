/*
 * Claims the listen address without setting any socket option, and when a bind is refused for
 * access, searches the system's table of TCP listeners to tell a port in use from other refusals.
 */
#include "ListenAddressRule.h"

#include <iphlpapi.h>
#include <winsock2.h>

#include <vector>

namespace dbtap {

namespace {

// Whether an IPv4 TCP socket of any program listens on `port`.
bool PortHasListener(unsigned short port) {
  std::vector<std::uint8_t> buffer(16 * 1024);
  for (int attempt = 0; attempt < 4; ++attempt) {
    ULONG size = static_cast<ULONG>(buffer.size());
    const DWORD result =
        ::GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_BASIC_LISTENER, 0);
    if (result == ERROR_INSUFFICIENT_BUFFER) {
      buffer.resize(size + 1024);  // the table grew meanwhile
      continue;
    }
    if (result != NO_ERROR) return false;
    const auto* table = reinterpret_cast<const MIB_TCPTABLE*>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
      // The low 16 bits of dwLocalPort hold the port in network byte order: 3051 (0x0BEB) reads as
      // 0xEB0B on a little-endian machine.
      if (::ntohs(static_cast<u_short>(table->table[i].dwLocalPort)) == port) return true;
    }
    return false;
  }
  return false;
}

}  // namespace

void ClaimListenAddress(asio::ip::tcp::acceptor&, asio::error_code& error) {
  error = asio::error_code();
}

int BindFailure(const asio::error_code& error, unsigned short port) {
  // A failed table lookup counts as no listener, so WSAEACCES then passes through unchanged.
  if (error.value() == WSAEACCES && PortHasListener(port)) return WSAEADDRINUSE;
  return error.value();
}

}  // namespace dbtap
