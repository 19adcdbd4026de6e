// The mapped host's address: "localhost" and dotted numeric IPv4 addresses
// only, read the same way on every platform, with no name lookup.

#include "relay/settings/RelaySettings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace dbtap::test {
namespace {

struct TCase {
  std::string_view Host;
  std::optional<std::uint32_t> Address;
};

constexpr TCase kCases[] = {
    {"localhost", 0x7F000001},   {"LocalHost", 0x7F000001},  {"127.0.0.1", 0x7F000001},
    {"10.1.2.255", 0x0A0102FF},  {"0.0.0.0", 0},            {"255.255.255.255", 0xFFFFFFFF},
    {"127.1", std::nullopt},     {"127.0.1", std::nullopt}, {"2130706433", std::nullopt},
    {"127.0.0.256", std::nullopt}, {"127.0.0.0001", std::nullopt}, {"127.0.0.1.", std::nullopt},
    {".127.0.0.1", std::nullopt}, {"127..0.1", std::nullopt}, {"127.0.0.-1", std::nullopt},
    {"127.0.0.+1", std::nullopt}, {" 127.0.0.1", std::nullopt}, {"localhost.", std::nullopt},
    {"", std::nullopt},          {"db.example", std::nullopt}, {"::1", std::nullopt},
};

TEST(MappedAddress, OnlyLocalhostAndDottedQuadsHaveAnAddress) {
  for (const TCase& c : kCases) EXPECT_EQ(MappedAddress(c.Host), c.Address) << '"' << c.Host << '"';
}

}  // namespace
}  // namespace dbtap::test
