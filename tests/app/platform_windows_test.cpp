// The Windows platform is filled in one place: every step start-up calls and
// every engine operation is there, whatever order they are read in.
#include "app/platform_windows.h"

#include <gtest/gtest.h>

namespace tavo::testing {
namespace {

TEST(WindowsPlatform, FillsEveryStepAndEveryEngineOperation) {
  entry::Platform platform;
  entry::installWindowsPlatform(platform);
  EXPECT_TRUE(platform.claimSingleInstance && platform.platformOps && platform.attachEngine &&
              platform.startTray && platform.showTrayMessage && platform.startCustomDictionary &&
              platform.refreshFrontmostApp && platform.ensureKeyboardHook &&
              platform.isKeyboardHookReady && platform.retryKeyboardHookInBackground &&
              platform.waitForTermination && platform.runAppLoop && platform.endProcess &&
              platform.loadDict);
  const PlatformOps ops = platform.platformOps();
  EXPECT_TRUE(ops.replaceText && ops.sendChar && ops.sendEnter && ops.postKey && ops.postMouse &&
              ops.releaseMouse && ops.mouseGate && ops.frontmostApp && ops.trayEnabled &&
              ops.convertSel && ops.focusIsSecret);
}

}  // namespace
}  // namespace tavo::testing
