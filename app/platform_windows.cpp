#include "app/platform_windows.h"

#include <string>
#include <string_view>
#include <utility>

#include "app/custom_dict_watcher.h"
#include "app/first_start.h"
#include "base/config_dir.h"
#include "base/logging.h"
#include "settings/config.h"
#include "tray/exclude_command.h"
#include "tray/tray_logic.h"
#include "tray/tray_windows.h"
#include "win/appid_windows.h"
#include "win/hook_control.h"
#include "win/hook_windows.h"
#include "win/instance_windows.h"
#include "win/replacer_windows.h"
#include "win/russian_layout_windows.h"
#include "win/secret_field_windows.h"
#include "win/selection_windows.h"

namespace tavo::entry {

namespace {

PlatformOps windowsOps() {
  PlatformOps ops;
  win::fillInputOps(ops);
  ops.frontmostApp = win::frontmostAppId;
  ops.trayEnabled = tray::isTrayEnabled;
  ops.convertSel = win::convertSelectedText;
  win::startSecretFieldWatch();
  ops.focusIsSecret = win::focusIsSecret;
  ops.awaitFocusJudged = win::awaitFocusJudged;
  return ops;
}

void startWindowsTray(const StartedProgram& program, const Platform& platform) {
  tray::TrayServices services;
  services.keyboardHookReady = platform.isKeyboardHookReady;
  services.frontmostApp = win::frontmostAppId;
  services.excludeApp = [&config = program.config](std::string_view appId) {
    return tray::excludeApp(config, appId);
  };
  services.beforeExit = program.beforeExit;
  // Keys let go on the lock screen never reached the hooks.
  services.sessionResumed = [] { win::hookState().modifiersStale.store(true); };
  services.endProcess = platform.endProcess;
  tray::configureTray(std::move(services));
  // The notification of the hooks' start appears on the first start only.
  win::setHookAnnouncesStart(claimFirstStart(settings::configPath().parent_path()));
  tray::startTray();
  // Without the window the selection conversion leaves the clipboard alone.
  win::setClipboardOwner(tray::trayHwnd());
}

}  // namespace

void installWindowsPlatform(Platform& platform) {
  platform.claimSingleInstance = win::claimSingleInstance;
  platform.tellRunningInstance = [] {
    if (!tray::tellRunningInstance())
      logging::log("Started again, but the running one has no window");
  };
  platform.instanceRunning = win::singleInstanceHeld;
  platform.platformOps = windowsOps;
  platform.attachEngine = win::attachEngine;
  platform.showTrayMessage = tray::showTrayMessage;
  platform.startCustomDictionary = entry::startCustomDictionary;
  platform.refreshFrontmostApp = win::refreshFrontmostApp;
  platform.russianKeyReader = win::installedRussianLayoutReader;
  platform.ensureKeyboardHook = win::ensureKeyboardHook;
  platform.isKeyboardHookReady = win::isKeyboardHookReady;
  platform.retryKeyboardHookInBackground = win::retryKeyboardHookInBackground;
  // Every end of the process that does not pass the tray's Quit takes the
  // icon out first, so that none is left behind by the clock.
  platform.waitForTermination = [] {
    win::waitForTermination();
    tray::removeTrayIcon();
  };
  platform.runAppLoop = [] {
    tray::runAppLoop();
    tray::removeTrayIcon();
  };
  platform.startTray = [&platform = std::as_const(platform)](const StartedProgram& program) {
    startWindowsTray(program, platform);
  };

  // The hooks report to the tray: their messages, and each start attempt
  // for the tooltip, which also shows the pause.
  win::setHookTrayMessages(tray::showTrayMessage);
  win::setHookTrayState(
      [](bool hookReady) { tray::setTrayState(tray::isTrayEnabled(), hookReady); });
  win::setHookTrayElevated(tray::setTrayElevatedInFront);

  win::SelectionInput selection;
  selection.heldModifiers = win::heldModifiersNow;
  selection.sendModifiers = win::sendModifiers;
  selection.sendComboKey = win::sendComboKey;
  selection.switchLang = win::switchLang;
  selection.showMessage = tray::showTrayMessage;
  win::setSelectionInput(std::move(selection));
}

}  // namespace tavo::entry
