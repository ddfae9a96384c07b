// The Windows platform has a keyboard hook and fills every engine
// operation.
#include "app/platform_windows.h"

#include <gtest/gtest.h>

namespace tavo::testing {
namespace {

TEST(WindowsPlatform, HasKeyboardHookAndEveryEngineOperation) {
  app::WindowsPlatform windows;
  EXPECT_NE(windows.platform().keyboardHook, nullptr);
  // The engine's operations are interfaces: nothing in them can be left out.
  EXPECT_NE(windows.enginePlatform(), nullptr);
}

}  // namespace
}  // namespace tavo::testing
