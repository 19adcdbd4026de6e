/*
 * Turns a host string into an IPv4 number without a lookup, trying the localhost name first and a
 * numeric parse second.
 */
#include "MappedAddress.h"

#include <asio/ip/address_v4.hpp>

#include <algorithm>
#include <cctype>
#include <string>

namespace dbtap {

namespace {

bool IsLocalhost(std::string_view host) {
  constexpr std::string_view kLocalhost = "localhost";
  // The four-iterator form compares lengths too, so "localhost1" fails; kLocalhost is already
  // lower case.
  return std::equal(
      host.begin(), host.end(), kLocalhost.begin(), kLocalhost.end(),
      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

std::optional<std::uint32_t> MappedAddress(std::string_view host) {
  if (IsLocalhost(host)) return asio::ip::address_v4::loopback().to_uint();
  asio::error_code error;
  const auto address = asio::ip::make_address_v4(std::string(host), error);  // numeric only
  if (error) return std::nullopt;
  return address.to_uint();
}

}  // namespace dbtap
