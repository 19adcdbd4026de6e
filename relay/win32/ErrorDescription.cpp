/*
 * Turns a system error code into one line of UTF-8: the system supplies wide text, which is cut to
 * its first line and then converted.
 */
#include <windows.h>
#include <winsock2.h>

#include <algorithm>
#include <string>

#include "BindErrorText.h"

namespace dbtap {

namespace {

std::string Utf8(const wchar_t* text, int length) {
  // This first call only measures. An explicit length means no terminator is counted, and a length
  // of 0 yields size 0 and an empty string.
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(std::max(size, 0)), '\0');
  if (size > 0)
    ::WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

// Windows' texts end with a line break, and a few run over several lines:
// the first line is the description.
int FirstLineLength(const wchar_t* text, int length) {
  // For "Denied. \r\n" with length 10, the first loop stops at 8 and the second steps back over
  // the space to 7.
  int end = 0;
  while (end < length && text[end] != L'\r' && text[end] != L'\n') ++end;
  while (end > 0 && text[end - 1] == L' ') --end;
  return end;
}

}  // namespace

bool IsAddressInUse(int error) {
  return error == WSAEADDRINUSE;
}

std::string ErrorDescription(int error) {
  wchar_t* text = nullptr;
  // The system allocates the buffer and stores its address in `text`, hence the cast and the
  // LocalFree. Inserts such as %1 stay as written, since no arguments are passed.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) return "Unknown error " + std::to_string(error) + ".";
  std::string description = Utf8(text, FirstLineLength(text, static_cast<int>(length)));
  ::LocalFree(text);
  return description;
}

}  // namespace dbtap
