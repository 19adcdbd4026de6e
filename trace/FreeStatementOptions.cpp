#include "FreeStatementOptions.h"

namespace dbtap {

constexpr std::array<TCodeName, 3> FreeStatementOptions = {{
    {1, "DSQL_close"},
    {2, "DSQL_drop"},
    {4, "DSQL_cancel"},
}};

static_assert(IsSortedByCode(FreeStatementOptions));

void AppendFreeStatementOption(std::string& out, std::int32_t option) {
  const std::string_view name = FindName(FreeStatementOptions, option);
  out.append(name.empty() ? std::string_view("UNKNOWN") : name);
}

}  // namespace dbtap
