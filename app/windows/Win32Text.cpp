/*
 * Each conversion calls Windows twice, first to measure, then to fill a string of that size.
 */
#include "app/windows/Win32Text.h"

#include <windows.h>

#include <climits>

namespace dbtap {

std::wstring Utf16(std::string_view utf8) {
  // Windows takes the length as an int and fails on zero, so both cases end here.
  if (utf8.empty() || utf8.size() > INT_MAX) return {};
  const int length = static_cast<int>(utf8.size());
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  std::wstring utf16(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, utf16.data(), size);
  return utf16;
}

std::string Utf8(std::wstring_view utf16) {
  if (utf16.empty() || utf16.size() > INT_MAX) return {};
  const int length = static_cast<int>(utf16.size());
  // The explicit length leaves out a terminating null: one unit, U+00E9, gives size 2.
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

std::string LowerCaseUtf8(std::string_view utf8) {
  std::wstring text = Utf16(utf8);
  // Works in place, so the number of UTF-16 units stays the same.
  if (!text.empty()) ::CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
  return Utf8(text);
}

}  // namespace dbtap
