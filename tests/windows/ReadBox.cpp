// read_box.exe TITLE: waits (at most 10 s) for a message box titled TITLE,
// prints what it shows, in UTF-8, one item a line:
//   text: <the box's text, line breaks as \r \n>
//   icon: yes | none   (an icon handle of another process cannot be looked
//                       into under Wine, so which icon is not checked here)
//   buttons: <the captions of its buttons, space-separated>
//   owner: <the class name of the window it belongs to> | none
// and then presses its OK button. Exits 1 when no such box appears. The
// end-to-end check reads the error box of a second dbtap.exe with it.

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

std::wstring TextOf(HWND window) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::string Escaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '\r')
      escaped += "\\r";
    else if (c == '\n')
      escaped += "\\n";
    else
      escaped += c;
  }
  return escaped;
}

struct TBox {
  std::string Text;
  std::string Icon = "none";
  std::string Buttons;
};

BOOL CALLBACK Child(HWND child, LPARAM context) {
  TBox& box = *reinterpret_cast<TBox*>(context);
  wchar_t name[64] = {};
  ::GetClassNameW(child, name, 64);
  const std::wstring kind(name);
  if (_wcsicmp(name, L"Button") == 0) {
    box.Buttons += (box.Buttons.empty() ? "" : " ") + Utf8(TextOf(child));
  } else if (_wcsicmp(name, L"Static") == 0) {
    const auto icon = reinterpret_cast<HICON>(::SendMessageW(child, STM_GETICON, 0, 0));
    if (icon != nullptr) {
      box.Icon = "yes";
    } else if (!TextOf(child).empty()) {
      box.Text = Utf8(TextOf(child));
    }
  }
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
  if (argc != 2) return 2;
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (HWND box = ::FindWindowW(L"#32770", argv[1])) {
      TBox shown;
      ::EnumChildWindows(box, Child, reinterpret_cast<LPARAM>(&shown));
      std::string owner = "none";
      if (HWND window = ::GetWindow(box, GW_OWNER)) {
        wchar_t name[64] = {};
        ::GetClassNameW(window, name, 64);
        owner = Utf8(name);
      }
      std::printf("text: %s\nicon: %s\nbuttons: %s\nowner: %s\n", Escaped(shown.Text).c_str(),
                  shown.Icon.c_str(), shown.Buttons.c_str(), owner.c_str());
      std::fflush(stdout);
      ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(::GetDlgItem(box, IDOK)));
      return 0;
    }
    ::Sleep(100);
  }
  std::printf("no box titled so\n");
  return 1;
}
