// The relay's system calls on Windows (Winsock).

#include <winsock2.h>
// after winsock2.h, which must come first
#include <iphlpapi.h>
#include <windows.h>

#include "relay/platform/RelayPlatform.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace dbtap {

namespace {

// The relay's sockets are non-blocking, so a call that cannot go on at once
// says so instead of waiting.
std::ptrdiff_t Result(int count) {
  if (count != SOCKET_ERROR) return count;
  return WSAGetLastError() == WSAEWOULDBLOCK ? kSocketWouldBlock : kSocketFailed;
}

int Clamped(std::size_t length) {
  return static_cast<int>(std::min<std::size_t>(length, INT_MAX));
}

std::string Utf8(const wchar_t* text, int length) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(std::max(size, 0)), '\0');
  if (size > 0)
    ::WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

// Windows' texts end with a line break, and a few run over several lines:
// the first line is the description.
int FirstLineLength(const wchar_t* text, int length) {
  int end = 0;
  while (end < length && text[end] != L'\r' && text[end] != L'\n') ++end;
  while (end > 0 && text[end - 1] == L' ') --end;
  return end;
}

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
      if (::ntohs(static_cast<u_short>(table->table[i].dwLocalPort)) == port) return true;
    }
    return false;
  }
  return false;
}

}  // namespace

// ---- sockets -------------------------------------------------------------------

std::ptrdiff_t SendSome(TNativeSocket socket, const std::uint8_t* data, std::size_t length) {
  return Result(::send(socket, reinterpret_cast<const char*>(data), Clamped(length), 0));
}

std::ptrdiff_t ReceiveSome(TNativeSocket socket, std::uint8_t* data, std::size_t length) {
  return Result(::recv(socket, reinterpret_cast<char*>(data), Clamped(length), 0));
}

void SetNoDelay(TNativeSocket socket) noexcept {
  const BOOL on = TRUE;
  ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

void SetCloseOnExec(TNativeSocket socket) noexcept {
  ::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
}

// ---- the listening socket --------------------------------------------------------

int BindFailure(int error, unsigned short port) {
  if (error == WSAEACCES && PortHasListener(port)) return WSAEADDRINUSE;
  return error;
}

bool IsAddressInUse(int error) {
  return error == WSAEADDRINUSE;
}

std::string ErrorDescription(int error) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) return "Unknown error " + std::to_string(error) + ".";
  std::string description = Utf8(text, FirstLineLength(text, static_cast<int>(length)));
  ::LocalFree(text);
  return description;
}

// ---- the process and its threads ---------------------------------------------------

void RaiseDescriptorLimit() {}

void BlockBrokenPipeSignal() {}

}  // namespace dbtap
