#include "app/platform_windows.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "app/first_start.h"
#include "base/config_dir.h"
#include "base/logging.h"
#include "detect/custom_dict_watcher.h"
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

// What the engine asks of Windows: SendInput for text and replayed input,
// the foreground tracker, the password-field watch, the tray's pause and
// the clipboard conversion.
class WindowsEnginePlatform final : public EnginePlatform {
 public:
  Error replaceText(std::int64_t count, std::string_view text) override {
    return win::replaceText(count, text);
  }
  void sendChar(char32_t c) override { win::sendChar(c); }
  void sendEnter(KeyCode k, KeyFlags f) override { win::sendEnter(k, f); }
  bool setCapsLock(bool on) override { return win::switchCapsLock(on); }
  void postKey(KeyCode k, KeyChar c, KeyFlags f) override { win::postKeyEvent(k, c, f); }
  void postMouse(std::uint64_t token, std::int64_t type) override {
    win::postMouseEvent(token, type);
  }
  void releaseMouse(std::uint64_t token) override { win::releaseMouseEvent(token); }
  void mouseGate(bool inFlight) override { win::setMouseGateState(inFlight); }
  std::string frontmostApp() override { return win::frontmostAppId(); }
  std::uint64_t foregroundWindow() override { return win::foregroundWindowNow(); }
  bool focusIsSecret() override { return win::focusIsSecret(); }
  bool awaitFocusJudged() override { return win::awaitFocusJudged(); }
  bool trayEnabled() override { return tray::isTrayEnabled(); }
  void convertSelection(const std::function<bool()>& abandoned) override {
    win::convertSelectedText(abandoned);
  }
};

std::unique_ptr<EnginePlatform> windowsEnginePlatform() {
  win::startSecretFieldWatch();
  return std::make_unique<WindowsEnginePlatform>();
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
  platform.enginePlatform = windowsEnginePlatform;
  platform.attachEngine = win::attachEngine;
  platform.showTrayMessage = tray::showTrayMessage;
  platform.startCustomDictionary = detect::startCustomDictionary;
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
