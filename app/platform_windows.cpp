/*
 * Connects the portable program to Windows, mostly by forwarding requests to the win and tray
 * functions. The constructor ties those two sides together, so that hook messages and state reach
 * the tray. The engine then calls out through WindowsEnginePlatform, the tray through ProgramTray,
 * and the selection conversion through SystemSelectionInput. The adapters keep no copy of the
 * pause or of the hook's readiness but ask for them at each call.
 */
#include "app/platform_windows.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "app/custom_dict_watcher.h"
#include "app/first_start.h"
#include "base/config_dir.h"
#include "base/logging.h"
#include "settings/config.h"
#include "tray/exclude_command.h"
#include "tray/tray.h"
#include "tray/tray_windows.h"
#include "win/clipboard_windows.h"
#include "win/foreground_windows.h"
#include "win/hook.h"
#include "win/hook_windows.h"
#include "win/instance_windows.h"
#include "win/replacer_windows.h"
#include "win/russian_layout_windows.h"
#include "win/secret_field_windows.h"
#include "win/selection_windows.h"

namespace tavo::app {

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
  // ProgramTray::frontmostApp asks the same function, so the engine and the tray name an app by
  // the same id.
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
  // Started before the engine gets its platform, so the watch is set going by the time
  // focusIsSecret() or awaitFocusJudged() can be called through it.
  win::startSecretFieldWatch();
  return std::make_unique<WindowsEnginePlatform>();
}

// The selection conversion's keys go out as the engine's own input, its
// notification as the tray's balloon.
class SystemSelectionInput final : public win::SelectionInput {
 public:
  std::uint32_t heldModifiers() override { return win::heldModifiersNow(); }
  Error sendModifiers(std::uint32_t mask, bool up) override { return win::sendModifiers(mask, up); }
  bool sendComboKey(std::uint32_t modifierVk, std::uint32_t keyVk) override {
    return win::sendComboKey(modifierVk, keyVk);
  }
  void switchLang(bool toRussian) override { win::switchLang(toRussian); }
  HWND foregroundWindow() override { return GetForegroundWindow(); }
  void showMessage(std::string_view title, std::string_view text) override {
    tray::showTrayMessage(title, text);
  }
};

// The tray's view of the started program.
class ProgramTray final : public tray::TrayProgram {
 public:
  // The configuration and the shell are borrowed, while beforeExit_ is a member of its own.
  // configureTray takes over this object, so both borrowed ones have to last as long as the tray
  // keeps it.
  ProgramTray(const StartedProgram& program, Shell& shell)
      : config_(program.config), beforeExit_(program.beforeExit), shell_(shell) {}

  bool keyboardHookReady() override { return win::isKeyboardHookReady(); }
  std::string frontmostApp() override { return win::frontmostAppId(); }
  tray::PauseResult excludeApp(std::string_view appId) override {
    return tray::excludeApp(config_, appId);
  }
  // Keys let go on the lock screen never reached the hooks.
  void sessionResumed() override { win::hookState().modifiersStale.store(true); }
  void beforeExit() override { beforeExit_(); }
  void endProcess(int status) override { shell_.endProcess(status); }

 private:
  settings::Config& config_;
  std::function<void()> beforeExit_;
  Shell& shell_;
};

}  // namespace

WindowsPlatform::WindowsPlatform() {
  // The hooks report to the tray: their messages, and each start attempt
  // for the tooltip, which also shows the pause.
  win::setHookTrayMessages(tray::showTrayMessage);
  // setTrayState takes the pause and the hook state together, so the lambda reads the current
  // pause and hands it back unchanged: while paused, a hook that starts is reported as false,
  // true.
  win::setHookTrayState(
      [](bool hookReady) { tray::setTrayState(tray::isTrayEnabled(), hookReady); });
  win::setHookTrayElevated(tray::setTrayElevatedInFront);
  win::setSelectionInput(std::make_shared<SystemSelectionInput>());
}

bool WindowsPlatform::claim() {
  return win::claimSingleInstance();
}

void WindowsPlatform::tellRunning() {
  if (!tray::tellRunningInstance())
    logging::log("Started again, but the running one has no window");
}

bool WindowsPlatform::heldElsewhere() {
  return win::singleInstanceHeld();
}

Result<detect::Dict> WindowsPlatform::loadDict(std::string_view lang) {
  return detect::loadDict(lang);
}

layout::ReadKey WindowsPlatform::russianKeyReader() {
  return win::installedRussianLayoutReader();
}

// The answer stops the watcher. It is empty when the dictionary file or the thread could not be
// set up, and calling an empty std::function throws, so it must be tested first.
std::function<void()> WindowsPlatform::startCustomDictionary(detect::Detector& detector) {
  return app::startCustomDictionary(detector);
}

std::unique_ptr<EnginePlatform> WindowsPlatform::enginePlatform() {
  return windowsEnginePlatform();
}

void WindowsPlatform::attachEngine(InputSink* engine) {
  win::attachEngine(engine);
}

// Meant to run once per start: claimFirstStart writes its marker as it answers true, so a second
// call would normally answer false. The announcement is set before the tray starts, and trayHwnd()
// is read only afterwards.
void WindowsPlatform::startTray(const StartedProgram& program) {
  tray::configureTray(std::make_unique<ProgramTray>(program, *this));
  // The notification of the hooks' start appears on the first start only.
  win::setHookAnnouncesStart(claimFirstStart(settings::configPath().parent_path()));
  tray::startTray();
  // Without the window the selection conversion leaves the clipboard alone.
  win::setClipboardOwner(tray::trayHwnd());
}

void WindowsPlatform::showTrayMessage(std::string_view title, std::string_view text) {
  tray::showTrayMessage(title, text);
}

void WindowsPlatform::refreshFrontmostApp() {
  win::refreshFrontmostApp();
}

void WindowsPlatform::runAppLoop() {
  tray::runAppLoop();
  // Windows can leave the icon of an ended process in the notification area until the pointer
  // passes over it, so both this path and waitForTermination take it away.
  tray::removeTrayIcon();
}

void WindowsPlatform::waitForTermination() {
  win::waitForTermination();
  tray::removeTrayIcon();
}

void WindowsPlatform::endProcess(int status) {
  exitImmediately(status);
}

// A hook that does not start is reported as an Error instead of ending the program, which leaves
// the caller free to go on to retryInBackground().
Error WindowsPlatform::ensure() {
  return win::ensureKeyboardHook();
}

bool WindowsPlatform::ready() {
  return win::isKeyboardHookReady();
}

void WindowsPlatform::retryInBackground() {
  win::retryKeyboardHookInBackground();
}

}  // namespace tavo::app
