#pragma once

#include <string>

namespace dbtap::bench {

// The path of the running program, to start it again as a relay host.
std::string ThisProgram();

}  // namespace dbtap::bench
