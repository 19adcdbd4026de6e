#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace dbtap {

// The IPv4 address (host byte order) that the mapped host names: "localhost",
// in any case, is the loopback address 127.0.0.1; otherwise only a dotted
// numeric IPv4 address is taken. No name is ever looked up, so anything else
// has no address.
std::optional<std::uint32_t> MappedAddress(std::string_view host);

}  // namespace dbtap
