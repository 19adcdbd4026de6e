#pragma once

#include <windows.h>

#include <string>

#include "app/windows/Win32Text.h"

namespace dbtap::test {

// A window's text (a caption, a control's content), as UTF-8.
inline std::string TextOf(HWND window) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return Utf8(text);
}

}  // namespace dbtap::test
