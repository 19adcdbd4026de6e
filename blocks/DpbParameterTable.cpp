/*
 * Holds the parameter table that DecodeDPB walks a block with, and the list of codes whose values
 * it masks. The decoder takes a row by position, code − 1, and the row's kind decides whether the
 * value is shown as a number, shown as text, or ends the decoding.
 */
#include "blocks/DpbParameterTable.h"

#include <algorithm>

namespace dbtap {

// Kinds 0 and 4 stop DecodeDPB right after the name, so changing a kind also changes how much of
// the following block is shown. The decoder takes its highest accepted code from the array's size.
constexpr std::array<TDPBInfo, 67> DpbParameterTable = {{
    {1, "cdd_pathname", 4},
    {2, "allocation", 4},
    {3, "journal", 4},
    {4, "page_size", 2},
    {5, "num_buffers", 2},
    {6, "buffer_length", 4},
    {7, "debug", 2},
    {8, "garbage_collect", 4},
    {9, "verify", 2},
    {10, "sweep", 2},
    {11, "enable_journal", 3},
    {12, "disable_journal", 0},
    {13, "dbkey_scope", 2},
    {14, "number_of_users", 4},
    {15, "trace", 0},
    {16, "no_garbage_collect", 4},
    {17, "damaged", 0},
    {18, "license", 3},
    {19, "sys_user_name", 3},
    {20, "encrypt_key", 3},
    {21, "activate_shadow", 0},
    {22, "sweep_interval", 2},
    {23, "delete_shadow", 0},
    {24, "force_write", 2},
    {25, "begin_log", 3},
    {26, "quit_log", 0},
    {27, "no_reserve", 2},
    {28, "user_name", 3},
    {29, "password", 3},
    {30, "password_enc", 3},
    {31, "sys_user_name_enc", 0},
    {32, "interp", 2},
    {33, "online_dump", 2},
    {34, "old_file_size", 2},
    {35, "old_num_files", 2},
    {36, "old_file", 3},
    {37, "old_start_page", 2},
    {38, "old_start_seqno", 2},
    {39, "old_start_file", 2},
    {40, "drop_walfile", 2},
    {41, "old_dump_id", 2},
    {42, "wal_backup_dir", 3},
    {43, "wal_chkptlen", 2},
    {44, "wal_numbufs", 2},
    {45, "wal_bufsize", 2},
    {46, "wal_grp_cmt_wait", 2},
    {47, "lc_messages", 3},
    {48, "lc_ctype", 3},
    {49, "cache_manager", 4},
    {50, "shutdown", 2},
    {51, "online", 0},
    {52, "shutdown_delay", 2},
    {53, "reserved", 3},
    {54, "overwrite", 2},
    {55, "sec_attach", 2},
    {56, "disable_wal", 0},
    {57, "connect_timeout", 2},
    {58, "dummy_packet_interval", 2},
    {59, "gbak_attach", 3},
    {60, "sql_role_name", 3},
    {61, "set_page_buffers", 2},
    {62, "working_directory", 3},
    {63, "sql_dialect", 2},
    {64, "set_db_readonly", 2},
    {65, "set_db_sql_dialect", 2},
    {66, "gfix_attach", 0},
    {67, "gstat_attach", 0},
}};

namespace {

// Entry code − 1 holds code.
constexpr bool IsIndexedByCode() {
  for (std::size_t i = 0; i < DpbParameterTable.size(); ++i) {
    if (DpbParameterTable[i].Code != static_cast<std::int32_t>(i + 1)) return false;
  }
  return true;
}
// DecodeDPB never compares Code with the byte it read, so a misplaced row would show a wrong name
// and kind; this stops the build instead.
static_assert(IsIndexedByCode());

// These are parameter codes, not row positions: password is 29, in row 28. DecodeDPB asks about
// secrecy for text values only, so each code here must keep kind 3 to be masked.
constexpr std::array<std::int32_t, 4> kSecretCodes = {18, 20, 29, 30};

}  // namespace

bool IsSecretDpbParameter(std::int32_t code) noexcept {
  return std::find(kSecretCodes.begin(), kSecretCodes.end(), code) != kSecretCodes.end();
}

}  // namespace dbtap
