#include "relay/settings/RelaySettings.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace dbtap {

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;  // 127.0.0.1

bool IsLocalhost(std::string_view host) {
  constexpr std::string_view kLocalhost = "localhost";
  return std::equal(
      host.begin(), host.end(), kLocalhost.begin(), kLocalhost.end(),
      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// Exactly four decimal parts of one to three digits, each at most 255, as in
// "127.0.0.1". The short and octal forms that some system parsers accept
// ("127.1", "0177.0.0.1") are not numeric addresses here: the platforms do
// not agree on them.
std::optional<std::uint32_t> DottedQuad(std::string_view host) {
  std::uint32_t address = 0;
  const char* at = host.data();
  const char* const end = host.data() + host.size();
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (at == end || *at != '.') return std::nullopt;
      ++at;
    }
    unsigned value = 0;
    const auto [next, error] = std::from_chars(at, end, value);
    if (error != std::errc() || next - at > 3 || value > 255 || !std::isdigit(*at & 0xFF))
      return std::nullopt;
    address = address << 8 | value;
    at = next;
  }
  if (at != end) return std::nullopt;
  return address;
}

}  // namespace

std::optional<std::uint32_t> MappedAddress(std::string_view host) {
  if (IsLocalhost(host)) return kLoopback;
  return DottedQuad(host);
}

}  // namespace dbtap
