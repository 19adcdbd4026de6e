#include "ProgramTitle.h"

#include <algorithm>

namespace dbtap {
namespace {

// Where a folder ends in a program file's path on this platform.
#ifdef _WIN32
constexpr std::string_view FolderSeparators = "/\\";
#else
constexpr std::string_view FolderSeparators = "/";
#endif

// The length in bytes of the UTF-8 character `text` starts with.
std::size_t FirstCharacterLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text.front());
  const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return std::min(length, text.size());
}

}  // namespace

std::string ProgramTitle(std::string_view programFile, TLowerCase lowerCase) {
  std::string_view name = programFile;
  if (const std::size_t folderEnd = name.find_last_of(FolderSeparators);
      folderEnd != std::string_view::npos)
    name.remove_prefix(folderEnd + 1);
  name = name.substr(0, name.find('.'));
  if (name.empty()) return {};
  const std::size_t first = FirstCharacterLength(name);
  return std::string(name.substr(0, first)) + lowerCase(name.substr(first));
}

}  // namespace dbtap
