#include "app/core/ProgramTitle.h"

#include <algorithm>

namespace dbtap {
namespace {

// Where a folder ends in a program file's path on this platform.
#ifdef _WIN32
constexpr std::string_view kFolderSeparators = "/\\";
#else
constexpr std::string_view kFolderSeparators = "/";
#endif

// The length in bytes of the UTF-8 character `text` starts with.
std::size_t FirstCharacterLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text.front());
  const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return std::min(length, text.size());
}

}  // namespace

std::string ProgramTitle(std::string_view program_file, TLowerCase lower_case) {
  std::string_view name = program_file;
  if (const std::size_t folder_end = name.find_last_of(kFolderSeparators);
      folder_end != std::string_view::npos)
    name.remove_prefix(folder_end + 1);
  name = name.substr(0, name.find('.'));
  if (name.empty()) return {};
  const std::size_t first = FirstCharacterLength(name);
  return std::string(name.substr(0, first)) + lower_case(name.substr(first));
}

}  // namespace dbtap
