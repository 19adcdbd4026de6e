#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

namespace dbtap {

// One entry of a constant name table: a protocol code and the name shown for
// it. Tables are kept sorted by code; most are dense (code = first + index).
struct TCodeName {
  std::int32_t Code;
  std::string_view Name;
};

// The name of `code` in `table`, or an empty view when the table has none.
// Dense tables are answered by index; tables with gaps by binary search.
constexpr std::string_view FindName(std::span<const TCodeName> table, std::int64_t code) noexcept {
  if (table.empty()) return {};
  const std::int64_t index = code - table.front().Code;
  if (index >= 0 && index < static_cast<std::int64_t>(table.size()) &&
      table[static_cast<std::size_t>(index)].Code == code) {
    return table[static_cast<std::size_t>(index)].Name;
  }
  const auto it =
      std::lower_bound(table.begin(), table.end(), code,
                       [](const TCodeName& entry, std::int64_t c) { return entry.Code < c; });
  return it != table.end() && it->Code == code ? it->Name : std::string_view{};
}

// True when the codes of `table` rise strictly, as FindName requires.
constexpr bool IsSortedByCode(std::span<const TCodeName> table) noexcept {
  for (std::size_t i = 1; i < table.size(); ++i) {
    if (table[i - 1].Code >= table[i].Code) return false;
  }
  return true;
}

// True when the codes of `table` run first, first + 1, … without a gap.
constexpr bool IsDense(std::span<const TCodeName> table, std::int32_t first) noexcept {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].Code != first + static_cast<std::int32_t>(i)) return false;
  }
  return true;
}

}  // namespace dbtap
