/*
 * Derives the title from the executable's full path, read as UTF-16 and handed on as UTF-8.
 */
#include "app/windows/RunningProgramTitle.h"

#include <windows.h>

#include "app/core/ProgramTitle.h"
#include "app/windows/Win32Text.h"

namespace dbtap {

std::string RunningProgramTitle() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A cut path returns the full buffer size, so only a smaller length is complete.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);  // a long path was cut
  }
  return ProgramTitle(Utf8(path), LowerCaseUtf8);
}

}  // namespace dbtap
