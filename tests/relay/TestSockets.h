#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace dbtap::test {

// Every test socket gives up on a blocked receive or send after this long, so
// no test can hang on the network.
constexpr std::chrono::seconds kSocketTimeout{15};

// An owned socket descriptor.
class TFd {
 public:
  TFd() = default;
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd();
  TFd(TFd&& other) noexcept;
  TFd& operator=(TFd&& other) noexcept;
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  void Close();

 private:
  int fd_ = -1;
};

void SetTimeouts(int fd);
TFd ConnectTo(std::uint16_t port);  // 127.0.0.1, with timeouts; invalid on failure
std::uint16_t UnusedPort();         // a loopback port nothing listens on (just released)

bool SendAll(int fd, const std::uint8_t* data, std::size_t length);
bool SendAll(int fd, const std::vector<std::uint8_t>& data);
bool ReceiveExactly(int fd, std::uint8_t* data, std::size_t length);

// Reads until the peer closes or resets, or `bound` passes. Returns whether
// the connection ended within the bound; what arrived is appended to `data`.
bool ReadUntilClosed(int fd, std::chrono::milliseconds bound,
                     std::vector<std::uint8_t>* data = nullptr);

// Aborts the connection with a reset while keeping the descriptor open.
void AbortConnection(int fd);

std::vector<std::uint8_t> RandomBytes(std::size_t length, std::uint32_t seed);

// 64-bit FNV-1a, fed in pieces.
struct TChecksum {
  std::uint64_t value = 1469598103934665603ull;
  void Add(const std::uint8_t* data, std::size_t length);
};

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound);

}  // namespace dbtap::test
