#pragma once

#include <string>

namespace dbtap {

// The running program's title (ProgramTitle), from its own file name. UTF-8.
std::string RunningProgramTitle();

}  // namespace dbtap
