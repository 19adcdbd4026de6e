#pragma once

#include <string>
#include <string_view>

namespace dbtap {

// The platform's lower-casing of UTF-8 text (every script, not only ASCII).
using TLowerCase = std::string (*)(std::string_view utf8);

// The program title, shown in the task bar and as the title of error boxes:
// the program file's name without its folder, cut at its first ".", its first
// character as it is and the rest in lower case ("/opt/DBTap.bin" gives
// "Dbtap"). UTF-8 in and out.
std::string ProgramTitle(std::string_view program_file, TLowerCase lower_case);

}  // namespace dbtap
