// The application in front: a WinEvent hook on the hook thread follows
// foreground changes, and each accepted change starts the engine's typing
// context afresh. The rules live in foreground.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "win/foreground.h"

namespace tavo::win {

// The current application identifier; "" before the first update. Any thread.
std::string frontmostAppId();

// Takes the foreground window now.
void refreshFrontmostApp();

// On the hook thread, after its input hooks are installed: follows
// foreground changes from now on, then takes the foreground window once.
void installFrontmostObserverOnHookThread();
// On the hook thread when its message loop ends.
void uninstallFrontmostObserver();

// One foreground change to the window.
void updateFrontmostApp(HWND window);

// The executable's file name of the process, without a lower-case ".exe";
// "" when the process cannot be opened or queried.
std::string exeNameForPid(std::uint32_t processId);

// Tells the published engine that the application in front changed.
void foregroundAppChanged();

// The system's answers about the window in front; each accepted change
// starts the engine's typing context afresh.
class SystemForeground : public ForegroundSystem {
 public:
  std::string className(WindowHandle window) const override;
  std::uint32_t processId(WindowHandle window) const override;
  std::uint32_t ownProcessId() const override;
  std::string exeName(std::uint32_t processId) const override;
  void appChanged() override;
};

}  // namespace tavo::win
