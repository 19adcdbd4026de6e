/*
 * Checks the decoders that turn a list of bytes into text, where a byte with a name adds that name
 * and a semicolon and a byte without one adds nothing. Fixed inputs are compared with their
 * complete text, then the appending overloads are run one after another on a single string. Last,
 * the name tables and the decoders' answers for each possible byte are both held against the same
 * golden lists, so a wrong table and a wrong lookup show up separately.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "blocks/DatabaseInfoItemNames.h"
#include "blocks/DecodeInfoItems.h"
#include "blocks/DecodeTPB.h"
#include "blocks/SqlStatementTypeNames.h"
#include "blocks/TpbNames.h"
#include "tests/blocks/Bytes.h"
#include "tests/blocks/GoldenBlockNames.h"

namespace dbtap {
namespace {

using test::Bytes;
using test::TBytes;

// One row of the table. Decode's type picks the overload that takes only a block and returns the
// text, since the decoder names also have an overload that appends.
struct TDecodeCase {
  const char* What;
  std::string (*Decode)(TByteBlock);
  TBytes Bytes;
  std::string Text;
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
  // The rows share one test, so What tells which of them failed; EXPECT_EQ lets the remaining rows
  // run.
  for (const TDecodeCase& c : cases) EXPECT_EQ(c.Decode(c.Bytes), c.Text) << c.What;
}

TEST(ItemDecoders, AppendToWhatIsThere) {
  std::string line = "\tItems: ";
  // All three calls write to the same string, so a decoder that cleared it would lose the label or
  // the names before its own.
  DecodeTPB(Bytes({3, 8}), line);
  DecodeDatabaseInfoItems(Bytes({62}), line);
  DecodeSqlInfoItems(Bytes({5}), line);
  EXPECT_EQ(line,
            "\tItems: isc_tpb_version3;isc_tpb_read;isc_info_db_sql_dialect;"
            "isc_info_sql_stmt_ddl;");
}

using test::kGoldenDatabaseInfoItemNames;
using test::kGoldenSqlStatementTypeNames;
using test::kGoldenTpbNames;
using test::TGoldenName;

// Keeps the table's order and any repeated code, so the comparison with the golden list covers
// both.
std::vector<TGoldenName> Listed(std::span<const TCodeName> table) {
  std::vector<TGoldenName> listed;
  for (const TCodeName& entry : table) listed.emplace_back(entry.Code, std::string(entry.Name));
  return listed;
}

// Every byte value `shown` gives a text for, with that text.
std::vector<TGoldenName> NamedBytes(const std::function<std::string(std::uint8_t)>& shown) {
  std::vector<TGoldenName> named;
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would never
  // end.
  for (int byte = 0; byte <= 255; ++byte) {
    std::string text = shown(static_cast<std::uint8_t>(byte));
    if (!text.empty()) named.emplace_back(byte, std::move(text));
  }
  return named;
}

TEST(ItemNameTables, MatchTheProtocolWhole) {
  EXPECT_EQ(Listed(kTpbNames), kGoldenTpbNames);
  EXPECT_EQ(Listed(kDatabaseInfoItemNames), kGoldenDatabaseInfoItemNames);
  EXPECT_EQ(Listed(kSqlStatementTypeNames), kGoldenSqlStatementTypeNames);

  const std::string version = "isc_tpb_version1;";
  EXPECT_EQ(NamedBytes([&](std::uint8_t byte) {
              // DecodeTPB reads its first byte as the version, so each probed byte is put second
              // and the version's text is cut off again. For byte 0 nothing remains and it counts
              // as unnamed. A text without the expected start gets a question mark, so it cannot
              // pass for an unnamed byte.
              const std::string text = DecodeTPB(Bytes({1, byte}));
              return text.starts_with(version) ? text.substr(version.size()) : "?" + text;
            }),
            kGoldenTpbNames);
  // These lists have no version byte, so the probed byte stands alone.
  EXPECT_EQ(NamedBytes([](std::uint8_t byte) { return DecodeDatabaseInfoItems(Bytes({byte})); }),
            kGoldenDatabaseInfoItemNames);
  EXPECT_EQ(NamedBytes([](std::uint8_t byte) { return DecodeSqlInfoItems(Bytes({byte})); }),
            kGoldenSqlStatementTypeNames);
}

}  // namespace
}  // namespace dbtap
