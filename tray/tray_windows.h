// The notification-area icon and its hidden window: the icon of the state
// at the display's scale, tooltip, balloons (one held back until the icon
// exists), the Russian menu and its commands (run only from the menu
// itself), the taskbar's restart announcement, the end of the session, its
// unlocking, a second start's announcement, and the main thread's message
// loop.
#pragma once

// windows.h first: shellapi.h relies on its definitions.
#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/handles_windows.h"
#include "tray/exclude_command.h"
#include "tray/tray.h"

namespace tavo::tray {

inline constexpr wchar_t kTrayWindowClass[] = L"TavoHiddenWindow";
inline constexpr UINT kTrayCallbackMessage = WM_USER + 1;
// Another thread left a balloon to show.
inline constexpr UINT kShowHeldMessage = WM_USER + 2;
inline constexpr UINT kTrayIconId = 1;
inline constexpr UINT kTrayIconFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
// A program started a second time posts this registered message to the
// running one's window.
inline constexpr wchar_t kAlreadyRunningMessage[] = L"TavoAlreadyRunning";
// Adding the icon while Explorer is up but busy (at log-on) fails; the
// window then tries again on a timer.
inline constexpr UINT_PTR kAddIconTimer = 1;
inline constexpr UINT kAddIconRetryMs = 2000;
inline constexpr int kAddIconAttempts = 30;

// What Windows does for the tray.
class TraySystem {
 public:
  virtual ~TraySystem() = default;
  // The hidden window; null when it cannot be created.
  virtual HWND createWindow() = 0;
  virtual bool notifyIcon(DWORD message, const NOTIFYICONDATAW& data) = 0;
  // The registry's Run entry for this program.
  virtual bool startsWithWindows() = 0;
  virtual Error setStartWithWindows(bool on) = 0;
  virtual Error openCustomDictionary() = 0;
};

// The real calls: the hidden window of kTrayWindowClass, Shell_NotifyIconW,
// the Run entry for this program, Notepad on custom_dict.txt.
class SystemTray : public TraySystem {
 public:
  HWND createWindow() override;
  bool notifyIcon(DWORD message, const NOTIFYICONDATAW& data) override;
  bool startsWithWindows() override;
  Error setStartWithWindows(bool on) override;
  Error openCustomDictionary() override;
};

// What the tray asks of the rest of the program; start-up supplies it.
class TrayProgram {
 public:
  virtual ~TrayProgram() = default;
  virtual bool keyboardHookReady() = 0;
  virtual std::string frontmostApp() = 0;
  virtual PauseResult excludeApp(std::string_view appId) = 0;
  // The session was unlocked or reconnected: keys let go meanwhile never
  // reached the keyboard hook.
  virtual void sessionResumed() = 0;
  // The clean-up before exit.
  virtual void beforeExit() = 0;
  virtual void endProcess(int status) = 0;
};

// One icon with its hidden window. The program has one (the functions
// below); tests make their own.
class TrayShell {
 public:
  // Before setProgram: no keyboard hook, no application known in front,
  // no settings to exclude it in, nothing to clean up, ExitProcess.
  explicit TrayShell(TraySystem& system);
  TrayShell(TrayProgram& program, TraySystem& system);
  // Removes the icon and destroys the window without ending the message
  // loop.
  ~TrayShell();
  TrayShell(const TrayShell&) = delete;
  TrayShell& operator=(const TrayShell&) = delete;

  // Replaces the program; before start only.
  void setProgram(TrayProgram& program);

  // Creates the hidden window and adds the icon; without a window, logs
  // and adds nothing.
  void start();
  void setState(bool enabled, bool hookReady);
  // The window in front runs as administrator (its keys never reach the
  // hooks), or no longer does: the tooltip says so. Any thread.
  void setElevatedInFront(bool elevatedInFront);
  // Takes the icon out of the notification area; later calls do nothing
  // until the icon is added again.
  void removeIcon();
  // Shows a balloon, or holds it back (only the latest) until the icon
  // exists. Any thread: the balloon is always shown from the window's
  // thread, so a caller never waits for the shell (the hook thread must
  // not), and a message meeting the icon's addition is never lost.
  void showMessage(std::string_view title, std::string_view text);
  // Runs a menu command. Only the menu calls it: the window takes no
  // WM_COMMAND, which any program could post.
  void handleCommand(MenuCommand command);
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
  // NIM_ADD, then on success the held-back balloon; on failure the retry
  // timer, unless retrying is false.
  void addIcon(bool retrying);
  void retryAddIcon();
  // Loads the state's icon at the window's scale; caller holds iconMu_.
  void loadIcon();
  // The window's thread only: shows the held-back balloon once the icon exists.
  void flushPendingMessage();
  void showMessageNow(const Notification& message);

  TrayProgram* program_;
  TraySystem& system_;
  HWND hwnd_ = nullptr;
  UINT taskbarCreatedMsg_ = 0;
  UINT alreadyRunningMsg_ = 0;
  std::atomic<bool> ready_{false};
  // hwnd_ for other threads, once the window exists.
  std::atomic<HWND> postTo_{nullptr};
  int addAttempts_ = 0;

  mutable std::mutex iconMu_;
  NOTIFYICONDATAW iconData_{};
  TrayState state_ = TrayState::working;
  bool elevatedInFront_ = false;
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  OwnedIcon icon_;  // null when the program carries no icon

  std::mutex pendingMu_;
  std::optional<Notification> pending_;
};

LRESULT CALLBACK trayWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The program's tray, on the system's calls. configureTray comes before
// startTray; the tray keeps the program until the process ends.
void configureTray(std::unique_ptr<TrayProgram> program);
void startTray();
void runAppLoop();
// Every way out of the process that does not pass Quit calls it.
void removeTrayIcon();
void setTrayState(bool enabled, bool hookReady);
void setTrayElevatedInFront(bool elevatedInFront);
void showTrayMessage(std::string_view title, std::string_view text);
// Ends the process with status 0 after the clean-up.
void quitApp();
// The hidden window; null before startTray.
HWND trayHwnd();

// Notepad on custom_dict.txt, created first when missing; does not wait.
Error openCustomDictionary();
// notepad.exe in the system folder: never one found beside the program or
// in the current folder. Empty when the folder is unknown.
std::wstring notepadPath();

// Tells the running program's window that the program was started again;
// false when there is no such window.
bool tellRunningInstance();

}  // namespace tavo::tray
