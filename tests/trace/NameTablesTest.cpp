#include <gtest/gtest.h>

#include <string>

#include "ArchitectureNames.h"
#include "OperationNames.h"

namespace dbtap {
namespace {

struct TSpot {
  std::span<const TCodeName> table;
  std::size_t index;
  int code;
  const char* name;
};

TEST(NameTables, HoldTheirEntriesByCode) {
  EXPECT_EQ(OperationNames.size(), 87u);
  EXPECT_EQ(LaterOperationNames.size(), 29u);
  EXPECT_EQ(ArchitectureNames.size(), 40u);
  EXPECT_EQ(LaterArchitectureNames.size(), 4u);
  const TSpot spots[] = {
      {OperationNames, 0, 0, "op_void"},
      {OperationNames, 1, 1, "op_connect"},
      {OperationNames, 19, 19, "op_attach"},
      {OperationNames, 44, 44, "op_batch_segments"},
      {OperationNames, 68, 68, "op_prepare_statement"},
      {OperationNames, 73, 73, "op_start_and_receive"},
      {OperationNames, 74, 74, "op_start_send_and_receiv"},
      {OperationNames, 75, 75, "op_exec_immediate2"},
      {OperationNames, 86, 86, "op_rollback_retaining"},
      {LaterOperationNames, 0, 87, "op_update_account_info"},
      {LaterOperationNames, 4, 91, "op_cancel"},
      {LaterOperationNames, 28, 115, "op_att_options"},
      {ArchitectureNames, 0, 1, "arch_generic"},
      {ArchitectureNames, 19, 20, "arch_apollo_dn10k"},
      {ArchitectureNames, 35, 36, "arch_linux"},
      {ArchitectureNames, 39, 40, "arch_max"},
      {LaterArchitectureNames, 0, 41, "arch_darwin_x64"},
      {LaterArchitectureNames, 3, 44, "arch_winnt_arm64"},
  };
  for (const TSpot& spot : spots) {
    EXPECT_EQ(spot.table[spot.index].code, spot.code) << spot.name;
    EXPECT_EQ(spot.table[spot.index].name, spot.name);
  }
  EXPECT_EQ(OperationNames[74].name.size(), 24u);
}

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
