/*
 * Compares the tracer's name tables, and the functions that append a name for a code, with golden
 * lists. Listed and Shown bring both sources into the golden lists' form, so one comparison covers
 * codes, names, order and length. The later codes are checked at a few spots, and the last test
 * probes the codes at and just past the ends of the tables.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/trace/GoldenTraceNames.h"
#include "trace/ArchitectureNames.h"
#include "trace/OperationNames.h"

namespace dbtap {
namespace {

using test::TGoldenName;

std::vector<TGoldenName> Listed(std::span<const TCodeName> table) {
  std::vector<TGoldenName> listed;
  for (const TCodeName& entry : table) listed.emplace_back(entry.Code, std::string(entry.Name));
  return listed;
}

// What `append` writes for every code of `golden`.
std::vector<TGoldenName> Shown(const std::vector<TGoldenName>& golden,
                               void (*append)(std::string&, std::int32_t)) {
  std::vector<TGoldenName> shown;
  for (const auto& [code, name] : golden) {
    std::string text;
    append(text, code);
    shown.emplace_back(code, text);
  }
  return shown;
}

// Each list is checked twice, since a table may be right while the lookup by code picks the wrong
// entry.
TEST(NameTables, MatchTheProtocolWhole) {
  EXPECT_EQ(Listed(OperationNames), test::kGoldenOperationNames);
  EXPECT_EQ(Shown(test::kGoldenOperationNames, AppendOperationName), test::kGoldenOperationNames);
  EXPECT_EQ(Listed(ArchitectureNames), test::kGoldenArchitectureNames);
  EXPECT_EQ(Shown(test::kGoldenArchitectureNames, AppendArchitectureName),
            test::kGoldenArchitectureNames);
}

// One expected entry: the code and name that must stand at Index in Table.
struct TSpot {
  std::span<const TCodeName> Table;
  std::size_t Index;
  int Code;
  const char* Name;
};

// The codes later protocol versions added, beyond the tables above.
TEST(NameTables, LaterCodesFollowTheirTables) {
  // Index and code advance together: 87 + 4 = 91, 87 + 28 = 115 and 41 + 3 = 44. An entry left out
  // or doubled before a checked spot would shift it.
  const TSpot spots[] = {
      {kLaterOperationNames, 0, 87, "op_update_account_info"},
      {kLaterOperationNames, 4, 91, "op_cancel"},
      {kLaterOperationNames, 28, 115, "op_att_options"},
      {kLaterArchitectureNames, 0, 41, "arch_darwin_x64"},
      {kLaterArchitectureNames, 3, 44, "arch_winnt_arm64"},
  };
  for (const TSpot& spot : spots) {
    EXPECT_EQ(spot.Table[spot.Index].Code, spot.Code) << spot.Name;
    EXPECT_EQ(spot.Table[spot.Index].Name, spot.Name);
  }
}

// 86 and 87 lie on either side of the seam between the main and the later operation names, 40
// being the last main architecture before 41. -86 must keep its sign and not find the name of 86;
// INT32_MIN has no positive counterpart in 32 bits, so a plain negation would fail on it.
TEST(NameTables, UnknownCodesNameTheirNumber) {
  const struct {
    void (*append)(std::string&, std::int32_t);
    std::int32_t code;
    const char* text;
  } cases[] = {
      {AppendOperationName, 86, "op_rollback_retaining"},
      {AppendOperationName, 87, "op_update_account_info"},
      {AppendOperationName, 116, "unknown operation 116"},
      {AppendOperationName, -86, "unknown operation -86"},
      {AppendArchitectureName, 40, "arch_max"},
      {AppendArchitectureName, 44, "arch_winnt_arm64"},
      {AppendArchitectureName, 0, "unknown architecture 0"},
      {AppendArchitectureName, 45, "unknown architecture 45"},
      {AppendArchitectureName, INT32_MIN, "unknown architecture -2147483648"},
  };
  for (const auto& c : cases) {
    std::string text;
    c.append(text, c.code);
    EXPECT_EQ(text, c.text);
  }
}

}  // namespace
}  // namespace dbtap
