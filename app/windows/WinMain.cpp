#include <windows.h>

#include "app/windows/Dpi.h"
#include "app/windows/Unit1.h"

// Creates the main window (which switches the relay on) and runs the message
// loop until the user closes it. Closing switches the relay off before the
// windows are destroyed; the form object itself goes when this returns.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show_command) {
  dbtap::BecomeDpiAware();
  dbtap::TMainForm form(instance);
  form.Show(show_command);
  MSG message{};
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
