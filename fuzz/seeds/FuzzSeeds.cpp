/*
 * Builds the fuzz targets' starting inputs in memory; writing them out is left to the caller. The
 * parameter blocks, item lists and SQL texts are namespace constants that feed two routes:
 * Requests wraps them into whole client sends for the tracer, and FuzzSeeds hands them bare to the
 * decoder targets. Changing one constant can therefore change seeds on both routes. The blocks are
 * filled during static initialization, so FuzzSeeds must not be called from another file's static
 * initializer.
 */
#include "fuzz/seeds/FuzzSeeds.h"

#include <string_view>

namespace dbtap::fuzz {

namespace {

using namespace test;

// A plain literal becomes a string_view that ends at its first zero byte, so bytes holding a zero
// need an explicit size: "AB\0CD" with size 5 keeps all five bytes, without it only two.
TBytes Of(std::string_view text) {
  return {text.begin(), text.end()};
}

// Cuts only while length is at most the current size; a larger one would append zero bytes.
TBytes Cut(TBytes bytes, std::size_t length) {
  bytes.resize(length);
  return bytes;
}

// A raw entry is code, one-byte length, value: 05 04 4B 00 00 00 is code 5 with four bytes,
// little-endian 75. Code 29 is one IsSecret lists, so the attach check has a value to overwrite
// here.
const TBytes kDpb = TParameterBlock(1)
                        .Text(28, "SYSDBA")
                        .Text(29, "masterkey")
                        .Text(48, "WIN1252")
                        .Raw(std::string_view("\x3F\x01\x03", 3))              // sql_dialect 3
                        .Raw(std::string_view("\x05\x04\x4B\x00\x00\x00", 6))  // num_buffers 75
                        .Text(60, "RDB$ADMIN");
// Carries secret code 30 in place of 29. The raw entry needs its size of 4: as a plain literal it
// would stop after 04 02, a length of two with no value behind it.
const TBytes kDpbEncrypted = TParameterBlock(1)
                                 .Text(28, "SYSDBA")
                                 .Text(30, "QP2cC3hb")
                                 .Raw(std::string_view("\x04\x02\x00\x10", 4));
// Version 2, the wide layout: four-byte little-endian lengths. Read with
// one-byte lengths, the walk would land on the password's "0" (lc_ctype) and
// show its last character.
const TBytes kDpbWide = TParameterBlock(2)
                            .WideText(29, "abcdefg0!q")
                            .WideText(28, "SYSDBA")
                            .WideText(48, "UTF8")
                            .Raw(std::string_view("\x3F\x01\x00\x00\x00\x03", 6));
const TBytes kTpb = Of("\x03\x09\x02\x06");
const TBytes kTpbReadCommitted = Of("\x03\x08\x0F\x11\x07");
// The 06 counts the six letters of TABLE1. A hex escape takes in every hex digit after it, so a
// name starting with A to F would need the literal split there.
const TBytes kTpbLock = TParameterBlock(3).Raw("\x09\x0B\x06TABLE1\x03");
const TBytes kDatabaseItems = Of("\x0E\x0F\x3E\x3F\x01");
const TBytes kSqlItems = Of("\x15\x04\x01\x13");
constexpr std::string_view kSelect =
    "SELECT r.RDB$RELATION_NAME, r.RDB$OWNER_NAME FROM RDB$RELATIONS r WHERE "
    "r.RDB$SYSTEM_FLAG = 0 ORDER BY 1";
// Windows-1252: u umlaut, en dash, euro sign; CR LF inside.
constexpr std::string_view kUpdate =
    "UPDATE CUSTOMER SET NAME = 'M\xFCller \x96 \x80' WHERE ID = ?\r\n  AND STATUS <> 'X'";

// The request ends right after the protocols number; no protocol entries follow it, whatever
// number is given.
TBytes Connect(std::int32_t version, std::int32_t architecture, std::string_view path,
               std::int32_t protocols) {
  return TRequest()
      .Int(kOpConnect)
      .Int(kOpAttach)
      .Int(version)
      .Int(architecture)
      .String(path)
      .Int(protocols);
}

// Ends the request with the SQL text; the "prepare" seed calls PrepareRequest itself because it
// appends more fields.
TBytes Prepare(std::int32_t statement, std::string_view sql) {
  return PrepareRequest(7, statement, 3, sql);
}

// Names become file names in one folder, so a duplicate would overwrite the earlier seed. In
// prepare_huge_length the text claims 0x7FFFFFFF bytes but only the six of SELECT follow.
std::vector<TSeed> Requests() {
  return {
      {"connect", Connect(2, 36, "/var/lib/firebird/data/employee.fdb", 4)},
      {"connect_later_arch", Connect(3, 44, "C:\\DB\\TEST.GDB", 10)},
      {"attach", AttachRequest("employee", kDpb)},
      {"attach_enc", AttachRequest("C:\\DB\\TEST.GDB", kDpbEncrypted)},
      {"attach_wide", AttachRequest("employee", kDpbWide)},
      {"transaction", TRequest().Int(kOpTransaction).Int(1).String(kTpb)},
      {"transaction_lock", TRequest().Int(kOpTransaction).Int(1).String(kTpbLock)},
      {"commit", TRequest().Int(kOpCommit).Int(7)},
      {"rollback", TRequest().Int(kOpRollback).Int(-1)},
      {"info_database",
       TRequest().Int(kOpInfoDatabase).Int(1).Int(0).String(kDatabaseItems).Int(32768)},
      {"allocate", TRequest().Int(kOpAllocateStatement).Int(1)},
      {"execute", TRequest().Int(kOpExecute).Int(3).Int(7).String("").Int(0).Int(0)},
      {"fetch", TRequest()
                    .Int(kOpFetch)
                    .Int(3)
                    .String(Of({"\x05\x02\x04\x00\x09\x00\x07\x00", 8}))
                    .Int(0)
                    .Int(200)},
      {"free", TRequest().Int(kOpFreeStatement).Int(3).Int(2)},
      {"prepare", PrepareRequest(7, 3, 3, kSelect).String("\x04\x07").Int(65535)},
      {"prepare_update", Prepare(4, kUpdate)},
      {"info_sql", TRequest().Int(kOpInfoSql).Int(3).Int(0).String(kSqlItems).Int(1024)},
      {"detach", TRequest().Int(kOpDetach).Int(1)},
      {"cancel", TRequest().Int(kOpCancel).Int(1)},
      {"two_requests", TRequest().Int(kOpCommit).Int(7).Int(kOpFetch).Int(3)},
      {"prepare_cut", Cut(Prepare(3, kSelect), 40)},
      {"prepare_huge_length",
       TRequest().Int(kOpPrepareStatement).Int(7).Int(3).Int(3).Int(0x7FFFFFFF).Raw("SELECT")},
      {"attach_cut", Cut(AttachRequest("employee", kDpb), 36)},
  };
}

}  // namespace

// Each Target string names a corpus folder. Cutting kDpb to 14 bytes keeps the version byte, the
// 8-byte user entry, then code 29, its length 9 and just three value bytes, so the length points
// past the end.
std::vector<TTargetSeeds> FuzzSeeds() {
  return {
      {"FuzzTraceRequest", Requests()},
      {"FuzzDecodeDPB",
       {{"attach", kDpb},
        {"attach_enc", kDpbEncrypted},
        {"wide", kDpbWide},
        {"version_only", Of("\x01")},
        {"cut", Cut(kDpb, 14)},
        {"trace_stop", Of({"\x01\x1C\x02\x41\x42\x0F\x00\x3F\x01\x03", 10})}}},
      {"FuzzDecodeTPB",
       {{"concurrency", kTpb}, {"read_committed", kTpbReadCommitted}, {"lock", kTpbLock}}},
      {"FuzzDecodeDatabaseInfoItems",
       {{"items", kDatabaseItems}, {"gaps", Of("\x09\x0A\x2E\x04\x40")}}},
      {"FuzzDecodeSqlInfoItems", {{"items", kSqlItems}}},
      {"FuzzAnsiText",
       {{"select", Of(kSelect)},
        {"update", Of(kUpdate)},
        {"undefined", Of("\x81\x8D\x8F\x90\x9D\x80\xFF")},
        {"zero", Of({"AB\0CD", 5})}}},
  };
}

}  // namespace dbtap::fuzz
