/*
 * Names an op_free_statement option from a table in ascending code order; the codes 1, 2 and 4
 * leave a gap, so 3 gives "UNKNOWN".
 */
#include "trace/FreeStatementOptions.h"

namespace dbtap {

constexpr std::array<TCodeName, 3> kFreeStatementOptions = {{
    {1, "DSQL_close"},
    {2, "DSQL_drop"},
    {4, "DSQL_cancel"},
}};

static_assert(IsSortedByCode(kFreeStatementOptions));

void AppendFreeStatementOption(std::string& out, std::int32_t option) {
  const std::string_view name = FindName(kFreeStatementOptions, option);
  out.append(name.empty() ? std::string_view("UNKNOWN") : name);
}

}  // namespace dbtap
