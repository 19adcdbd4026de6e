/*
 * Names statement types for the statement item decoder, which finds them through FindName.
 */
#include "blocks/SqlStatementTypeNames.h"

namespace dbtap {

// The extern declaration in the included header gives this constexpr array external linkage, so
// other sources can link to it.
constexpr std::array<TCodeName, 13> kSqlStatementTypeNames = {{
    {1, "isc_info_sql_stmt_select;"},
    {2, "isc_info_sql_stmt_insert;"},
    {3, "isc_info_sql_stmt_update;"},
    {4, "isc_info_sql_stmt_delete;"},
    {5, "isc_info_sql_stmt_ddl;"},
    {6, "isc_info_sql_stmt_get_segment;"},
    {7, "isc_info_sql_stmt_put_segment;"},
    {8, "isc_info_sql_stmt_exec_procedure;"},
    {9, "isc_info_sql_stmt_start_trans;"},
    {10, "isc_info_sql_stmt_commit;"},
    {11, "isc_info_sql_stmt_rollback;"},
    {12, "isc_info_sql_stmt_select_for_upd;"},
    {13, "isc_info_sql_stmt_set_generator;"},
}};

// Without gaps, FindName answers a known code by index: code 5 is entry 4.
static_assert(IsDense(kSqlStatementTypeNames, 1));

}  // namespace dbtap
