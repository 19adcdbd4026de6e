#include <gtest/gtest.h>

#include <string>

#include "Bytes.h"
#include "DatabaseInfoItemNames.h"
#include "DecodeInfoItems.h"
#include "DecodeTPB.h"
#include "SqlStatementTypeNames.h"
#include "TpbNames.h"

namespace dbtap {
namespace {

using test::Bytes;
using test::TBytes;

struct TDecodeCase {
  const char* what;
  std::string (*decode)(TByteBlock);
  TBytes bytes;
  std::string text;
};

TEST(ItemDecoders, RenderTheirLists) {
  const TDecodeCase cases[] = {
      {"tpb example", DecodeTPB, Bytes({3, 9, 2, 6}),
       "isc_tpb_version3;isc_tpb_write;isc_tpb_concurrency;isc_tpb_wait;"},
      {"tpb empty", DecodeTPB, {}, ""},
      {"tpb version alone", DecodeTPB, Bytes({3}), ""},
      {"tpb codes without names", DecodeTPB, Bytes({1, 0, 21, 255}), "isc_tpb_version1;"},
      {"tpb version shown as is", DecodeTPB, Bytes({255, 20}),
       "isc_tpb_version255;isc_tpb_no_auto_undo;"},
      {"tpb argument bytes read as options", DecodeTPB, Bytes({3, 11, 3, 'T', 'B', 'L', 17}),
       "isc_tpb_version3;isc_tpb_lock_write;isc_tpb_shared;isc_tpb_rec_version;"},
      {"tpb version byte is not an option", DecodeTPB, Bytes({1, 1}),
       "isc_tpb_version1;isc_tpb_consistency;"},
      {"database items example", DecodeDatabaseInfoItems, Bytes({14, 15, 1}),
       "isc_info_page_size;isc_info_num_buffers;"},
      {"database items without entries", DecodeDatabaseInfoItems, Bytes({9, 10, 46}), ""},
      {"database items at the ends", DecodeDatabaseInfoItems, Bytes({0, 3, 4, 64, 65, 255}),
       "isc_info_db_id;isc_info_db_size_in_pages;"},
      {"database items around the gaps", DecodeDatabaseInfoItems, Bytes({8, 11, 45, 47}),
       "isc_info_marks;isc_info_implementation;isc_info_wal_recv_ckpt_poffset;"
       "isc_info_wal_grpc_wait_usecs;"},
      {"database items empty", DecodeDatabaseInfoItems, {}, ""},
      {"sql items as statement types", DecodeSqlInfoItems, Bytes({21, 4, 1}),
       "isc_info_sql_stmt_delete;isc_info_sql_stmt_select;"},
      {"sql items at the ends", DecodeSqlInfoItems, Bytes({0, 13, 14}),
       "isc_info_sql_stmt_set_generator;"},
      {"sql items empty", DecodeSqlInfoItems, {}, ""},
  };
  for (const TDecodeCase& c : cases) EXPECT_EQ(c.decode(c.bytes), c.text) << c.what;
}

TEST(ItemDecoders, AppendToWhatIsThere) {
  std::string line = "\tItems: ";
  DecodeTPB(Bytes({3, 8}), line);
  DecodeDatabaseInfoItems(Bytes({62}), line);
  DecodeSqlInfoItems(Bytes({5}), line);
  EXPECT_EQ(line,
            "\tItems: isc_tpb_version3;isc_tpb_read;isc_info_db_sql_dialect;"
            "isc_info_sql_stmt_ddl;");
}

struct TTableSpot {
  std::span<const TCodeName> table;
  std::size_t index;
  int code;
  const char* name;
};

TEST(ItemNameTables, HoldTheirEntries) {
  EXPECT_EQ(TpbNames.size(), 20u);
  EXPECT_EQ(DatabaseInfoItemNames.size(), 58u);
  EXPECT_EQ(SqlStatementTypeNames.size(), 13u);
  const TTableSpot spots[] = {
      {TpbNames, 0, 1, "isc_tpb_consistency;"},
      {TpbNames, 14, 15, "isc_tpb_read_committed;"},
      {TpbNames, 19, 20, "isc_tpb_no_auto_undo;"},
      {DatabaseInfoItemNames, 0, 4, "isc_info_db_id;"},
      {DatabaseInfoItemNames, 5, 11, "isc_info_implementation;"},
      {DatabaseInfoItemNames, 40, 47, "isc_info_wal_grpc_wait_usecs;"},
      {DatabaseInfoItemNames, 57, 64, "isc_info_db_size_in_pages;"},
      {SqlStatementTypeNames, 0, 1, "isc_info_sql_stmt_select;"},
      {SqlStatementTypeNames, 11, 12, "isc_info_sql_stmt_select_for_upd;"},
      {SqlStatementTypeNames, 12, 13, "isc_info_sql_stmt_set_generator;"},
  };
  for (const TTableSpot& spot : spots) {
    EXPECT_EQ(spot.table[spot.index].code, spot.code);
    EXPECT_EQ(spot.table[spot.index].name, spot.name);
  }
  for (const int gap : {9, 10, 46}) EXPECT_EQ(FindName(DatabaseInfoItemNames, gap), "") << gap;
}

}  // namespace
}  // namespace dbtap
