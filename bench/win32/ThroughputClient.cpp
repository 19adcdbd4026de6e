// A Windows client for the relay throughput benchmark, so that under Wine the
// direct connection and the one through dbtap.exe both pay for Wine's sockets.
// Talks to tests/windows/throughput.py's server.
//
//   win32_throughput PORT upload|download MEBIBYTES      prints MB/s
#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kChunk = 1 << 20;

bool SendAll(SOCKET socket, const char* data, std::int64_t length) {
  while (length > 0) {
    const int sent =
        ::send(socket, data, static_cast<int>(std::min<std::int64_t>(length, kChunk)), 0);
    if (sent <= 0) return false;
    length -= sent;
  }
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 4) return 2;
  WSADATA data;
  ::WSAStartup(MAKEWORD(2, 2), &data);
  const bool upload = std::strcmp(argv[2], "upload") == 0;
  const std::int64_t length = std::atoll(argv[3]) << 20;
  SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(std::atoi(argv[1])));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 1;
  std::vector<char> buffer(kChunk);
  const auto started = std::chrono::steady_clock::now();
  if (upload) {
    if (!SendAll(socket, "U", 1) || !SendAll(socket, buffer.data(), length)) return 1;
    ::shutdown(socket, SD_SEND);
    ::recv(socket, buffer.data(), 1, 0);  // the server has read everything
  } else {
    char request[9] = {'D'};
    for (int i = 0; i < 8; ++i) request[1 + i] = static_cast<char>(length >> (56 - 8 * i));
    if (!SendAll(socket, request, sizeof request)) return 1;
    for (std::int64_t left = length; left > 0;) {
      const int got = ::recv(socket, buffer.data(), kChunk, 0);
      if (got <= 0) return 1;
      left -= got;
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%.0f\n", length / seconds / 1e6);
  ::closesocket(socket);
  return 0;
}
