#pragma once

#include <QString>

namespace dbtap {

// The program title, shown as the title of error boxes: the program file's
// name without its folder, cut at its first ".", its first character as it is
// and the rest in lower case ("/opt/DBTap.bin" gives "Dbtap").
QString ProgramTitle(const QString& programFile);

// The title of the running program, from its executable file.
QString ProgramTitle();

}  // namespace dbtap
