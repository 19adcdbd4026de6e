#pragma once

#include <QString>

namespace dbtap {

// The program title of the running program, from its executable file
// (ProgramTitle's rule, with Qt's lower-casing).
QString RunningProgramTitle();

}  // namespace dbtap
