/*
 * Wraps the window queries of the Windows API and turns their failures into plain values: an empty
 * string, zero or null. The queries keep no state, so an answer may be out of date as soon as the
 * window changes.
 */
#include "win/window_facts_windows.h"

#include <array>
#include <string_view>

#include "base/wide_text_windows.h"

namespace tavo::win {

namespace {

// A class name is at most 256 characters.
constexpr int kClassNameUnits = 256;

}  // namespace

std::string windowClassName(HWND window) {
  std::array<wchar_t, kClassNameUnits> buffer{};
  const int length = GetClassNameW(window, buffer.data(), kClassNameUnits);
  if (length <= 0) return {};
  return fromWide(std::wstring_view(buffer.data(), static_cast<std::size_t>(length)));
}

std::string realWindowClassName(HWND window) {
  std::array<wchar_t, kClassNameUnits> buffer{};
  const UINT length = RealGetWindowClassW(window, buffer.data(), kClassNameUnits);
  if (length == 0) return {};
  return fromWide(std::wstring_view(buffer.data(), length));
}

std::uint32_t windowProcessId(HWND window) {
  // Stays 0 when the call fails, which is how callers learn that the window is gone.
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  return processId;
}

std::uint32_t windowThreadId(HWND window) {
  return GetWindowThreadProcessId(window, nullptr);
}

std::uint32_t windowStyle(HWND window) {
  return static_cast<std::uint32_t>(GetWindowLongPtrW(window, GWL_STYLE));
}

HWND focusedControl() {
  const HWND front = GetForegroundWindow();
  if (front == nullptr) return nullptr;
  GUITHREADINFO info{};
  // GetGUIThreadInfo fails unless the size is filled in first.
  info.cbSize = sizeof info;
  // Asks the foreground window's own thread, because GetFocus would only see the calling thread's
  // focus.
  if (!GetGUIThreadInfo(windowThreadId(front), &info)) return nullptr;
  return info.hwndFocus;
}

}  // namespace tavo::win
