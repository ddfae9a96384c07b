// The Windows platform has a keyboard hook and fills every engine
// operation.
#include "app/platform_windows.h"

#include <gtest/gtest.h>

namespace tavo::testing {
namespace {

TEST(WindowsPlatform, HasAKeyboardHookAndEveryEngineOperation) {
  app::WindowsPlatform windows;
  EXPECT_NE(windows.platform().keyboardHook, nullptr);
  const PlatformOps ops = windows.platformOps();
  EXPECT_TRUE(ops.replaceText && ops.sendChar && ops.sendEnter && ops.postKey && ops.postMouse &&
              ops.releaseMouse && ops.mouseGate && ops.frontmostApp && ops.trayEnabled &&
              ops.convertSel && ops.focusIsSecret);
}

}  // namespace
}  // namespace tavo::testing
