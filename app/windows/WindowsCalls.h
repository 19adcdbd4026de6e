#pragma once

#include <windows.h>

#include <functional>

namespace dbtap {

// The Windows calls through which the form and its log reach their windows,
// where a call can fail or a control can refuse: tests put failures in here.
struct TWindowsCalls {
  std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> Send = ::SendMessageW;
  std::function<BOOL(HWND, UINT, WPARAM, LPARAM)> Post = ::PostMessageW;
  std::function<UINT_PTR(HWND, UINT_PTR, UINT, TIMERPROC)> StartTimer = ::SetTimer;
};

}  // namespace dbtap
