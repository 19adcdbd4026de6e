// A Windows client for the relay throughput benchmark, so that under Wine the
// direct connection and the one through dbtap.exe both pay for Wine's sockets.
// Talks to tests/windows/throughput.py's server.
//
//   win32_throughput PORT upload|download MEBIBYTES      prints MB/s
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/support/LoopbackSockets.h"

namespace {

using namespace dbtap::test;

constexpr std::size_t kChunk = 1 << 20;

// 'U', the bytes, then the end of the stream; the server answers once it has
// read everything.
bool Upload(int fd, std::int64_t length, std::vector<std::uint8_t>& buffer) {
  if (!SendAll(fd, "U", 1)) return false;
  for (std::int64_t left = length; left > 0;) {
    const std::size_t part = static_cast<std::size_t>(std::min<std::int64_t>(left, kChunk));
    if (!SendAll(fd, buffer.data(), part)) return false;
    left -= static_cast<std::int64_t>(part);
  }
  ::shutdown(fd, kShutWrite);
  return Receive(fd, buffer.data(), 1) == 1;
}

// 'D' and the length, 8 bytes most significant first; the server sends that many.
bool Download(int fd, std::int64_t length, std::vector<std::uint8_t>& buffer) {
  std::uint8_t request[9] = {'D'};
  for (int i = 0; i < 8; ++i) request[1 + i] = static_cast<std::uint8_t>(length >> (56 - 8 * i));
  if (!SendAll(fd, request, sizeof request)) return false;
  for (std::int64_t left = length; left > 0;) {
    const std::ptrdiff_t got = Receive(fd, buffer.data(), buffer.size());
    if (got <= 0) return false;
    left -= got;
  }
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 4) return 2;
  const bool upload = std::strcmp(argv[2], "upload") == 0;
  const std::int64_t length = std::atoll(argv[3]) << 20;
  const TFd connection = ConnectTo(static_cast<std::uint16_t>(std::atoi(argv[1])));
  if (!connection.Valid()) return 1;
  std::vector<std::uint8_t> buffer(kChunk);
  const auto started = std::chrono::steady_clock::now();
  const bool done = upload ? Upload(connection.Get(), length, buffer)
                           : Download(connection.Get(), length, buffer);
  if (!done) return 1;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%.0f\n", length / seconds / 1e6);
  return 0;
}
