#pragma once

#include <string>

namespace dbtap {

// The text shown when the listening socket cannot be bound, from the error
// number of the failed call.
std::string BindErrorText(int error);

}  // namespace dbtap
