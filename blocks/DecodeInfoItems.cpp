/*
 * Renders information request item lists by looking each byte up in a fixed name table; the
 * string-returning forms start from an empty text and call the appending ones.
 */
#include "blocks/DecodeInfoItems.h"

#include "blocks/AppendText.h"
#include "blocks/DatabaseInfoItemNames.h"
#include "blocks/SqlStatementTypeNames.h"

namespace dbtap {

void DecodeDatabaseInfoItems(TByteBlock list, std::string& out) {
  AppendByteNames(out, list, kDatabaseInfoItemNames);
}

std::string DecodeDatabaseInfoItems(TByteBlock list) {
  std::string text;
  DecodeDatabaseInfoItems(list, text);
  return text;
}

void DecodeSqlInfoItems(TByteBlock list, std::string& out) {
  // The names bring their own ";": bytes 1, 3 give
  // "isc_info_sql_stmt_select;isc_info_sql_stmt_update;".
  AppendByteNames(out, list, kSqlStatementTypeNames);
}

std::string DecodeSqlInfoItems(TByteBlock list) {
  std::string text;
  DecodeSqlInfoItems(list, text);
  return text;
}

}  // namespace dbtap
