// Foreground tracking against the system's real answers. The WinEvent
// callback is not delivered under Wine, so changes are applied directly.
#include "win/foreground_windows.h"

#include <gtest/gtest.h>

#include "engine/platform.h"

namespace tavo::win {
namespace {

TEST(ExeNameForPid, NamesRunningProcessAndNothingForAnUnknownOne) {
  EXPECT_EQ(exeNameForPid(GetCurrentProcessId()), "win_shell_tests");
  EXPECT_EQ(exeNameForPid(0xFFFFFFF0u), "");
}

TEST(UpdateFrontmostApp, OwnWindowsAndNoWindowLeaveTheIdentifier) {
  const HWND own = CreateWindowExW(0, L"STATIC", L"own", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr,
                                   nullptr, nullptr, nullptr);
  ASSERT_NE(own, nullptr);
  const std::string before = frontmostAppId();
  updateFrontmostApp(own);
  updateFrontmostApp(nullptr);
  EXPECT_EQ(frontmostAppId(), before);
  DestroyWindow(own);
}

TEST(SystemForeground, WindowOfAnotherProcessGivesItsExecutable) {
  // The desktop window belongs to explorer, a process of its own.
  const HWND desktop = GetDesktopWindow();
  DWORD processId = 0;
  GetWindowThreadProcessId(desktop, &processId);
  if (processId == 0 || processId == GetCurrentProcessId()) {
    GTEST_SKIP() << "the desktop window has no process of its own here";
  }
  // The system's answers, with the changes counted instead of told.
  class CountingSystem final : public SystemForeground {
   public:
    int switches = 0;
    void appChanged() override { ++switches; }
  } system;
  FrontmostTracker tracker;
  EXPECT_TRUE(tracker.update(reinterpret_cast<WindowHandle>(desktop), system));
  EXPECT_EQ(tracker.appID(), "explorer");
  EXPECT_EQ(system.switches, 1);
}

}  // namespace
}  // namespace tavo::win
