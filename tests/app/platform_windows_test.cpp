// The Windows platform is filled in one place: every step start-up calls and
// every engine operation is there, whatever order they are read in.
#include "app/platform_windows.h"

#include <gtest/gtest.h>

namespace tavo::testing {
namespace {

TEST(WindowsPlatform, FillsEveryStepAndEveryEngineOperation) {
  entry::Platform platform;
  entry::installWindowsPlatform(platform);
  EXPECT_TRUE(platform.claimSingleInstance && platform.enginePlatform && platform.attachEngine &&
              platform.startTray && platform.showTrayMessage && platform.startCustomDictionary &&
              platform.refreshFrontmostApp && platform.ensureKeyboardHook &&
              platform.isKeyboardHookReady && platform.retryKeyboardHookInBackground &&
              platform.waitForTermination && platform.runAppLoop && platform.endProcess &&
              platform.loadDict);
  // The engine's operations are interfaces: nothing in them can be left out.
  EXPECT_NE(platform.enginePlatform(), nullptr);
}

}  // namespace
}  // namespace tavo::testing
