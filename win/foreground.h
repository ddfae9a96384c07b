// Which foreground changes move the current application and what its
// identifier is. The rules take the system's answers through
// ForegroundSystem, so they run and are tested without Windows; the
// Windows side (foreground_windows) answers for the system.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include "base/window_messages.h"

namespace tavo::win {

// Windows of the shell that never become the current application: the
// taskbar and the notification area's overflow.
inline constexpr std::array<std::string_view, 3> kIgnoredWindowClasses{
    "Shell_TrayWnd", "NotifyIconOverflowWindow", "TopLevelWindowForOverflowXamlIsland"};

// Exact, case-sensitive comparison.
bool isIgnoredWindowClass(std::string_view className);

// The file name of an executable's path (split at the last backslash or
// slash) with a lower-case ".exe" removed when something is left before it.
std::string exeBaseName(std::string_view imagePath);

// The application identifier of an executable name: lower case, without
// ".exe"; the program's own identifier when nothing is left.
std::string appIdForExeName(std::string_view exeName);

// What the rules ask the system about the window in front, and whom they
// tell of a change.
class ForegroundSystem {
 public:
  virtual ~ForegroundSystem() = default;
  virtual std::string className(WindowHandle window) const = 0;  // "" when unknown
  virtual std::uint32_t processId(WindowHandle window) const = 0;
  virtual std::uint32_t ownProcessId() const = 0;
  // The executable's name without a lower-case ".exe"; "" when unknown.
  virtual std::string exeName(std::uint32_t processId) const = 0;
  // Told after every accepted change.
  virtual void appChanged() = 0;
};

// The current foreground application and the window it was taken from.
// The identifier and the window are each read and written atomically, one
// after the other.
class FrontmostTracker {
 public:
  // "" until the first accepted change.
  std::string appID() const;
  WindowHandle lastWindow() const { return lastWindow_.load(); }

  // Applies one foreground change; true when it was accepted, after which
  // the system has been told.
  bool update(WindowHandle window, ForegroundSystem& system);

 private:
  mutable std::mutex appIdMu_;
  std::string appId_;
  std::atomic<WindowHandle> lastWindow_{0};
};

}  // namespace tavo::win
