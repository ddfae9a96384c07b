// What the system tells about a window, asked one way for every part of the
// program: the handle as portable code carries it and back, its class
// names, its process and thread, its style, and the control that has the
// keyboard focus in the window in front.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "base/window_messages.h"

namespace tavo::win {

inline HWND toHwnd(WindowHandle window) {
  return reinterpret_cast<HWND>(window);
}
inline WindowHandle toWindowHandle(HWND window) {
  return reinterpret_cast<WindowHandle>(window);
}

// The class the window was created with; "" when unknown.
std::string windowClassName(HWND window);
// The class a superclassed control was made from (RealGetWindowClassW): a
// program's own class over the system's edit control answers "Edit"; ""
// when unknown.
std::string realWindowClassName(HWND window);
// 0 when the window is gone.
std::uint32_t windowProcessId(HWND window);
std::uint32_t windowThreadId(HWND window);
std::uint32_t windowStyle(HWND window);
// The focused control of the foreground window's thread; null when there
// is no foreground window or no focus.
HWND focusedControl();

}  // namespace tavo::win
