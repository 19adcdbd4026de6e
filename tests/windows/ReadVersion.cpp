// read_version.exe FILE: prints the version information of a program file as
// Explorer's Details tab reads it, in UTF-8, one item a line:
//   fixed: <the file version's four numbers, dotted>
//   <name>: <value>     for each string of the first language the file lists
// Exits 1 when the file carries no version information. The windows stage
// checks both dbtap.exe files with it.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Utf8(const wchar_t* text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

constexpr const wchar_t* kNames[] = {L"ProductName",    L"FileDescription", L"FileVersion",
                                     L"ProductVersion", L"LegalCopyright",  L"OriginalFilename",
                                     L"InternalName",   L"CompanyName"};

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
  if (argc != 2) return 2;
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(argv[1], &ignored);
  if (size == 0) return 1;
  std::vector<unsigned char> data(size);
  if (!::GetFileVersionInfoW(argv[1], 0, size, data.data())) return 1;

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length)) return 1;
  std::printf("fixed: %u.%u.%u.%u\n", unsigned{HIWORD(fixed->dwFileVersionMS)},
              unsigned{LOWORD(fixed->dwFileVersionMS)}, unsigned{HIWORD(fixed->dwFileVersionLS)},
              unsigned{LOWORD(fixed->dwFileVersionLS)});

  struct TTranslation {
    WORD Language;
    WORD CodePage;
  }* translation = nullptr;
  if (!::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translation), &length) ||
      length < sizeof *translation)
    return 1;
  for (const wchar_t* name : kNames) {
    wchar_t path[128];
    std::swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->Language,
                  translation->CodePage, name);
    wchar_t* value = nullptr;
    if (::VerQueryValueW(data.data(), path, reinterpret_cast<void**>(&value), &length))
      std::printf("%s: %s\n", Utf8(name).c_str(), Utf8(value).c_str());
  }
  return 0;
}
