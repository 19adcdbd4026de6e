#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace dbtap {

// How a database parameter's value is shown: kinds 1 and 2 are numbers,
// kind 3 is text; any other kind (the table uses 0 and 4) is not decoded.
struct TDPBInfo {
  std::int32_t Code;
  std::string_view Name;
  std::int32_t Kind;
};

// The 67 known database parameters, by parameter code 1 to 67 (entry code − 1).
// The names are those of the client API without their common prefix.
extern const std::array<TDPBInfo, 67> DpbParameterTable;

// The parameters whose values are secrets and are never shown: license,
// encrypt_key, password and password_enc.
bool IsSecretDpbParameter(std::int32_t code) noexcept;

}  // namespace dbtap
