#include "tray/shell_platform_windows.h"

#include <utility>

#include "tray/tray_logic.h"
#include "tray/tray_windows.h"
#include "win/appid_windows.h"
#include "win/hook_windows.h"
#include "win/instance_windows.h"
#include "win/selection_windows.h"

namespace tavo::tray {

void installShellPlatform(entry::Platform& platform) {
  platform.claimSingleInstance = win::claimSingleInstance;

  platform.platformOps = [earlier = std::move(platform.platformOps)] {
    PlatformOps ops = earlier ? earlier() : PlatformOps{};
    ops.frontmostApp = win::FrontmostAppID;
    ops.trayEnabled = isTrayEnabled;
    ops.convertSel = win::convertSelectedText;
    return ops;
  };

  // The hook readiness and the way the process ends are read when the tray
  // starts, after every installer has filled the platform.
  platform.startTray = [&platform] {
    TrayServices services;
    services.keyboardHookReady = platform.isKeyboardHookReady;
    services.endProcess = platform.endProcess;
    configureTray(std::move(services));
    startTray();
    win::setClipboardOwner(trayHwnd());
  };
  platform.showTrayMessage = [](std::string_view title, std::string_view text) {
    showTrayMessage(title, text);
  };
  // The hooks report each start attempt; the tooltip also shows the pause.
  win::setHookTrayState([](bool hookReady) { setTrayState(isTrayEnabled(), hookReady); });
  platform.refreshFrontmostApp = win::refreshFrontmostApp;
  platform.waitForTermination = win::waitForTermination;
  platform.runAppLoop = runAppLoop;
}

}  // namespace tavo::tray
