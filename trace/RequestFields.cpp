/*
 * Holds, as constant tables, the fields the trace reads after an operation code and how each is
 * shown. FindRequestFields picks the table of an operation; TraceRequest walks it, reading each
 * field by its encoding and passing the value to the matching renderer. Small adapters give the
 * decoders one signature, so that a table entry can hold a plain function pointer. Entries must
 * stand in wire order, because each read starts where the one before it ended.
 */
#include "trace/RequestFields.h"

#include <array>

#include "blocks/AnsiText.h"
#include "blocks/AppendText.h"
#include "blocks/DecodeDPB.h"
#include "blocks/DecodeInfoItems.h"
#include "blocks/DecodeTPB.h"
#include "trace/ArchitectureNames.h"
#include "trace/FreeStatementOptions.h"
#include "trace/OperationNames.h"

namespace dbtap {
namespace {

using Field = TRequestField;
constexpr auto kInt = TFieldEncoding::kInt32;
constexpr auto kString = TFieldEncoding::kXdrString;

void Decimal(std::string& out, std::int32_t value) {
  AppendDecimal(out, value);
}
void Text(std::string& out, TByteBlock data) {
  AppendAnsiText(out, data);
}
// The renderer signature puts the output first, while this decoder takes it last, so the arguments
// swap places.
void Dpb(std::string& out, TByteBlock data) {
  DecodeDPB(data, out);
}
void Tpb(std::string& out, TByteBlock data) {
  DecodeTPB(data, out);
}
void DatabaseItems(std::string& out, TByteBlock data) {
  DecodeDatabaseInfoItems(data, out);
}
void SqlItems(std::string& out, TByteBlock data) {
  DecodeSqlInfoItems(data, out);
}

// Sets the encoding together with its renderer: the reader calls RenderInt for kInt32 alone, so
// RenderBlock can stay null.
constexpr Field Int(std::string_view label, void (*render)(std::string&, std::int32_t) = Decimal) {
  return {kInt, label, render, nullptr};
}
// The null renderers are never called, because the reader renders a field only when its label is
// not empty.
constexpr Field HiddenInt() {
  return {kInt, {}, nullptr, nullptr};
}
constexpr Field String(std::string_view label, void (*render)(std::string&, TByteBlock)) {
  return {kString, label, nullptr, render};
}

constexpr std::array kConnect = {Int("connect for :", AppendOperationName),
                                 Int("CONNECT_VERSION : "),
                                 Int("Architecture: ", AppendArchitectureName),
                                 String("DataBase: ", Text), Int("Protocol to try: ")};
// The hidden integer must stay in the list: without it, its 4 bytes would be read as the length of
// the database string, and both strings would come out wrong.
constexpr std::array kAttach = {HiddenInt(), String("DataBase: ", Text), String("DPB: ", Dpb)};
constexpr std::array kTransaction = {Int("DBHandle: "), String("Items: ", Tpb)};
constexpr std::array kTransactionHandle = {Int("TRHandle: ")};
constexpr std::array kInfoDatabase = {Int("DBHandle: "), Int("incarnation: "),
                                      String("Items: ", DatabaseItems), Int("buffer_length: ")};
constexpr std::array kDatabaseHandle = {Int("DBHandle: ")};
constexpr std::array kExecute = {Int("STHandle: "), Int("TRHandle: ")};
constexpr std::array kStatementHandle = {Int("STHandle: ")};
constexpr std::array kFreeStatement = {Int("STHandle: "),
                                       Int("Option: ", AppendFreeStatementOption)};
constexpr std::array kPrepareStatement = {Int("TRHandle: "), Int("STHandle: "), Int("Dialect :"),
                                          String("SQL: ", Text)};
constexpr std::array kInfoSql = {Int("STHandle: "), HiddenInt(), String("Items: ", SqlItems)};

// Fields only views one of the arrays above; their static storage keeps the spans that
// FindRequestFields returns valid for the whole run.
struct TRequestLayout {
  std::int32_t Operation;
  std::span<const TRequestField> Fields;
};

// The twelve operations whose fields are shown, by operation code.
constexpr std::array<TRequestLayout, 12> kLayouts = {{
    {1, kConnect},             // op_connect
    {19, kAttach},             // op_attach
    {29, kTransaction},        // op_transaction
    {30, kTransactionHandle},  // op_commit
    {31, kTransactionHandle},  // op_rollback
    {40, kInfoDatabase},       // op_info_database
    {62, kDatabaseHandle},     // op_allocate_statement
    {63, kExecute},            // op_execute
    {65, kStatementHandle},    // op_fetch
    {67, kFreeStatement},      // op_free_statement
    {68, kPrepareStatement},   // op_prepare_statement
    {70, kInfoSql},            // op_info_sql
}};

}  // namespace

// An operation without a layout, such as 2, gives an empty span, so the caller's loop reads no
// field.
std::span<const TRequestField> FindRequestFields(std::int32_t operation) noexcept {
  for (const TRequestLayout& layout : kLayouts) {
    if (layout.Operation == operation) return layout.Fields;
  }
  return {};
}

}  // namespace dbtap
