/*
 * Asks Windows for its ANSI code page and builds the shared table from it, once.
 */
#include "blocks/SystemAnsiTable.h"

#include <windows.h>

namespace dbtap {

std::optional<TCodePageHighHalf> WindowsCodePage(unsigned code_page) {
  CPINFO info{};
  // Multi-byte pages such as UTF-8 report a larger MaxCharSize and are turned down.
  if (!::GetCPInfo(code_page, &info) || info.MaxCharSize != 1) return std::nullopt;
  TCodePageHighHalf high_half{};
  for (std::size_t i = 0; i < high_half.size(); ++i) {
    const char byte = static_cast<char>(0x80 + i);
    wchar_t c = 0;
    if (::MultiByteToWideChar(code_page, 0, &byte, 1, &c, 1) != 1)
      c = static_cast<wchar_t>(0x80 + i);
    high_half[i] = static_cast<char16_t>(c);
  }
  return high_half;
}

const TAnsiTable& SystemAnsiTable() {
  // The table keeps its own UTF-8 forms, so the temporary upper half may end here.
  static const TAnsiTable kTable(WindowsCodePage(::GetACP()).value_or(kWindows1252));
  return kTable;
}

}  // namespace dbtap
