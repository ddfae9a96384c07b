// The notification-area icon and its hidden window: tooltip, balloons (one
// held back until the icon exists), the Russian menu with its four
// commands, the taskbar's restart announcement, the end of the session, its
// unlocking, and the main thread's message loop.
#pragma once

// windows.h first: shellapi.h relies on its definitions.
#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "tray/exclude_command.h"
#include "tray/tray_logic.h"

namespace tavo::tray {

inline constexpr wchar_t kTrayWindowClass[] = L"TavoHiddenWindow";
inline constexpr UINT kTrayCallbackMessage = WM_USER + 1;
inline constexpr UINT kTrayIconID = 1;
inline constexpr UINT kTrayIconFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;

// What the tray reaches outside itself; start-up fills them. Empty entries
// fall back to: Shell_NotifyIconW, no keyboard hook, no application known
// in front, no settings to exclude it in, nothing to clean up, ending the
// process, Notepad on custom_dict.txt.
struct TrayServices {
  std::function<bool(DWORD message, const NOTIFYICONDATAW& data)> notifyIcon;
  std::function<bool()> keyboardHookReady;
  std::function<std::string()> frontmostApp;
  std::function<PauseResult(std::string_view appId)> excludeApp;
  std::function<void()> beforeExit;
  std::function<void(int status)> endProcess;
  std::function<Error()> openCustomDictionary;
  // The session was unlocked or reconnected: keys let go meanwhile never
  // reached the keyboard hook.
  std::function<void()> sessionResumed;
};

// One icon with its hidden window. The program has one (the functions
// below); tests make their own.
class TrayShell {
 public:
  explicit TrayShell(TrayServices services = {});
  // Destroys the window without ending the message loop.
  ~TrayShell();
  TrayShell(const TrayShell&) = delete;
  TrayShell& operator=(const TrayShell&) = delete;

  // Replaces the services; before start only.
  void setServices(TrayServices services);

  // Creates the hidden window and adds the icon.
  void start();
  void setState(bool enabled, bool hookReady);
  // Shows a balloon, or holds it back (only the latest) until the icon exists.
  void showMessage(std::string_view title, std::string_view text);
  void handleCommand(std::uint32_t command);
  // Opens the menu at the mouse and runs the chosen command.
  void showMenu();
  // Logs, removes the icon, runs the clean-up and ends the process.
  void quit();

  HWND window() const { return hwnd_; }
  bool ready() const { return ready_.load(); }
  // The icon description as last sent (for tests).
  NOTIFYICONDATAW iconData() const;

  LRESULT handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  bool notify(DWORD message);  // caller holds iconMu_
  void flushPendingMessage();

  TrayServices services_;
  HWND hwnd_ = nullptr;
  UINT taskbarCreatedMsg_ = 0;
  std::atomic<bool> ready_{false};

  mutable std::mutex iconMu_;
  NOTIFYICONDATAW iconData_{};

  std::mutex pendingMu_;
  std::optional<Notification> pending_;
};

LRESULT CALLBACK trayWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The program's tray. configureTray comes before startTray.
void configureTray(TrayServices services);
void startTray();
void runAppLoop();
void setTrayState(bool enabled, bool hookReady);
void showTrayMessage(std::string_view title, std::string_view text);
// Ends the process with status 0 after the clean-up.
void quitApp();
// The hidden window; null before startTray.
HWND trayHwnd();

// Notepad on custom_dict.txt, created first when missing; does not wait.
Error openCustomDictionary();

}  // namespace tavo::tray
