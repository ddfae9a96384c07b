/*
 * Runs a notification-area icon behind a hidden window and turns that window's messages into menu
 * commands, balloons and retries. trayWndProc finds the TrayShell in the window's user data and
 * hands it each message; the free functions near the end forward to one program-wide shell. ready_
 * says whether the icon was added, iconMu_ guards its description and pendingMu_ the balloon
 * waiting to be shown. runAppLoop must run on the thread that called startTray, because clicks,
 * timer retries and balloons from other threads reach the shell as messages to its window.
 */
#include "tray/tray_windows.h"

#include <wtsapi32.h>

#include <exception>
#include <span>
#include <utility>
#include <vector>

#include "base/callback_guard.h"
#include "base/handles_windows.h"
#include "base/logging.h"
#include "base/wide_text_windows.h"
#include "detect/dictionary/custom_dict_file.h"
#include "tray/exclude_command.h"
#include "tray/start_with_windows_windows.h"

namespace tavo::tray {

namespace {

// TPM_RETURNCMD makes TrackPopupMenu return the chosen id instead of sending WM_COMMAND, so
// showMenu can run the command itself.
constexpr UINT kMenuFlags = TPM_RIGHTBUTTON | TPM_RETURNCMD;

// N is deduced from the field, so szTip, szInfoTitle and szInfo each pass their own capacity.
template <std::size_t N>
void putText(std::string_view text, wchar_t (&field)[N]) {
  utf16Fixed(text, std::span<wchar_t>(field, N));
}

// The tray's program before start-up supplies one.
class NoProgram final : public TrayProgram {
 public:
  bool keyboardHookReady() override { return false; }
  std::string frontmostApp() override { return {}; }
  // An error, not an empty result, so that excludeCommand reports a failure instead of naming an
  // empty program.
  PauseResult excludeApp(std::string_view /*appId*/) override {
    PauseResult result;
    result.error = Error("settings are not available");
    return result;
  }
  void sessionResumed() override {}
  void beforeExit() override {}
  void endProcess(int status) override {
    // ExitProcess does not return, so the queued log lines have to be written before it.
    logging::writeQueuedLines();
    ExitProcess(static_cast<UINT>(status));
  }
};

NoProgram& noProgram() {
  static NoProgram program;
  return program;
}

// The state's icon at the small-icon size of the scale; null when the
// program carries none.
HICON loadTrayIcon(TrayState state, UINT dpi) {
  const std::wstring name = toWide(trayIconName(state));
  // Without LR_SHARED the caller owns the handle, which is why loadIcon wraps it in OwnedIcon. The
  // size follows the scale: 16 pixels at 96 dpi, 24 at 144.
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), name.c_str(), IMAGE_ICON,
                                       GetSystemMetricsForDpi(SM_CXSMICON, dpi),
                                       GetSystemMetricsForDpi(SM_CYSMICON, dpi), 0));
}

SystemTray& systemTray() {
  static SystemTray system;
  return system;
}

// systemTray() is finished before the shell is, so at exit it is destroyed after the shell, whose
// destructor still calls it to remove the icon.
TrayShell& programTray() {
  static TrayShell shell(systemTray());
  return shell;
}

// The program start-up configured, kept until the process ends.
std::unique_ptr<TrayProgram>& configuredProgram() {
  static std::unique_ptr<TrayProgram> program;
  return program;
}

}  // namespace

HWND SystemTray::createWindow() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = trayWndProc;
  windowClass.lpszClassName = kTrayWindowClass;
  RegisterClassExW(&windowClass);  // a second registration fails harmlessly
  // A top-level window without WS_VISIBLE: it stays hidden, yet gets broadcasts such as
  // TaskbarCreated, which a message-only window would not.
  return CreateWindowExW(0, kTrayWindowClass, kTrayWindowClass, 0, 0, 0, 0, 0, nullptr, nullptr,
                         nullptr, nullptr);
}

bool SystemTray::notifyIcon(DWORD message, const NOTIFYICONDATAW& data) {
  // Shell_NotifyIconW takes a pointer to non-const data, so it gets a copy and the caller's
  // description stays as it was.
  NOTIFYICONDATAW copy = data;
  return Shell_NotifyIconW(message, &copy) != FALSE;
}

bool SystemTray::startsWithWindows() {
  return tray::startsWithWindows(ownExePath());
}

Error SystemTray::setStartWithWindows(bool on) {
  return tray::setStartWithWindows(on, ownExePath());
}

Error SystemTray::openCustomDictionary() {
  // The qualifier is needed: the bare name would call this method again without end.
  return tray::openCustomDictionary();
}

TrayShell::TrayShell(TraySystem& system) : TrayShell(noProgram(), system) {}

TrayShell::TrayShell(TrayProgram& program, TraySystem& system)
    : program_(&program), system_(system) {}

// Must run on the thread that called start, since a window can be destroyed only by the thread
// that created it. postTo_ is cleared first so that later showMessage calls find no window to post
// to.
TrayShell::~TrayShell() {
  removeIcon();
  postTo_.store(nullptr);
  if (hwnd_ != nullptr) {
    // Detached first, so that its WM_DESTROY does not end the message loop.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    WTSUnRegisterSessionNotification(hwnd_);
    const OwnedWindow window(std::exchange(hwnd_, nullptr));
  }
}

void TrayShell::setProgram(TrayProgram& program) {
  // Just the address is kept, so the program must outlive its use by the shell.
  program_ = &program;
}

void TrayShell::start() {
  hwnd_ = system_.createWindow();
  if (hwnd_ == nullptr) {
    // Without a window there is no icon to click and no clipboard owner;
    // notifications stay held back.
    logging::log("Tray window not created: {}", systemErrorText(GetLastError()));
    return;
  }
  // Messages sent during creation come before this line and go to DefWindowProcW, because
  // trayWndProc still finds no shell.
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // A failure is not fatal: the icon works, but sessionResumed is not called on unlock or
  // reconnect.
  if (WTSRegisterSessionNotification(hwnd_, NOTIFY_FOR_THIS_SESSION) == FALSE) {
    logging::vlog("WTSRegisterSessionNotification failed: {}", GetLastError());
  }
  taskbarCreatedMsg_ = RegisterWindowMessageW(L"TaskbarCreated");
  alreadyRunningMsg_ = RegisterWindowMessageW(kAlreadyRunningMessage);

  {
    std::lock_guard lock(iconMu_);
    iconData_ = NOTIFYICONDATAW{};
    iconData_.cbSize = sizeof(NOTIFYICONDATAW);
    iconData_.hWnd = hwnd_;
    iconData_.uID = kTrayIconId;
    iconData_.uFlags = kTrayIconFlags;
    iconData_.uCallbackMessage = kTrayCallbackMessage;
    dpi_ = GetDpiForWindow(hwnd_);
    // GetDpiForWindow gives 0 on failure, and the icon size needs a real scale.
    if (dpi_ == 0) dpi_ = USER_DEFAULT_SCREEN_DPI;
    state_ = trayState(isTrayEnabled(), program_->keyboardHookReady());
    loadIcon();
    putText(tooltipText(state_, elevatedInFront_), iconData_.szTip);
  }
  // Set before the icon is added. A balloon left earlier is shown by addIcon; one left later is
  // posted to the window. In the reverse order, a balloon arriving between addIcon's flush and
  // this store would find no window and stay held.
  postTo_.store(hwnd_);
  addIcon(false);
}

void TrayShell::addIcon(bool retrying) {
  bool added = false;
  {
    // The lock ends with this block because flushPendingMessage below takes iconMu_ again through
    // showMessageNow, and a std::mutex locked twice by one thread deadlocks.
    std::lock_guard lock(iconMu_);
    // An earlier attempt that timed out may have added it after all.
    if (retrying) notify(NIM_DELETE);
    added = notify(NIM_ADD);
  }
  if (added) {
    addAttempts_ = 0;
    if (hwnd_ != nullptr) KillTimer(hwnd_, kAddIconTimer);
    // Must precede the flush, which returns at once while ready_ is false.
    ready_.store(true);
    flushPendingMessage();
    return;
  }
  // The timer repeats until killed, so the first failure starts it and failed retries leave it
  // running.
  if (!retrying) {
    addAttempts_ = 0;
    logging::log("Tray icon not added yet; trying again every {} ms", kAddIconRetryMs);
    SetTimer(hwnd_, kAddIconTimer, kAddIconRetryMs, nullptr);
  }
}

void TrayShell::retryAddIcon() {
  // KillTimer does not take back a WM_TIMER already queued, so one can still arrive after the icon
  // was added.
  if (ready_.load()) {
    KillTimer(hwnd_, kAddIconTimer);
    return;
  }
  // Counts timer ticks after the first failure: with 30 attempts 2000 ms apart, the timer stops
  // after about a minute, and that tick still makes its own try below.
  if (++addAttempts_ >= kAddIconAttempts) {
    // The taskbar's restart announcement still brings it.
    KillTimer(hwnd_, kAddIconTimer);
    logging::log("Tray icon not added after {} attempts", addAttempts_);
  }
  addIcon(true);
}

void TrayShell::loadIcon() {
  // The icon shown so far goes once the new one is in place.
  OwnedIcon previous = std::exchange(icon_, OwnedIcon(loadTrayIcon(state_, dpi_)));
  // The system's shared icon, never destroyed, stands in for a missing one.
  iconData_.hIcon = icon_ != nullptr ? icon_.get() : LoadIconW(nullptr, IDI_APPLICATION);
}

bool TrayShell::notify(DWORD message) {
  return system_.notifyIcon(message, iconData_);
}

void TrayShell::setState(bool enabled, bool hookReady) {
  std::lock_guard lock(iconMu_);
  const TrayState state = trayState(enabled, hookReady);
  // A null icon_ means the last load failed, so loading is tried again even in an unchanged state.
  if (state != state_ || icon_ == nullptr) {
    state_ = state;
    loadIcon();
  }
  putText(tooltipText(state_, elevatedInFront_), iconData_.szTip);
  // Before the icon exists this fails and the result is ignored; the fields stay in iconData_ and
  // go out with the later NIM_ADD.
  notify(NIM_MODIFY);
}

void TrayShell::setElevatedInFront(bool elevatedInFront) {
  std::lock_guard lock(iconMu_);
  if (elevatedInFront == elevatedInFront_) return;
  elevatedInFront_ = elevatedInFront;
  putText(tooltipText(state_, elevatedInFront_), iconData_.szTip);
  if (ready_.load()) notify(NIM_MODIFY);
}

void TrayShell::removeIcon() {
  // The exchange lets one caller through: when quit and removeTrayIcon both come here, NIM_DELETE
  // is sent once.
  if (!ready_.exchange(false)) return;
  std::lock_guard lock(iconMu_);
  notify(NIM_DELETE);
}

void TrayShell::showMessage(std::string_view title, std::string_view text) {
  // Always held first: the window's thread shows it once the icon exists,
  // whether it was added before, during or after this call.
  {
    std::lock_guard lock(pendingMu_);
    // The views are copied because the window's thread may read them after the caller's strings
    // are gone.
    pending_ = Notification{std::string(title), std::string(text)};
  }
  const HWND window = postTo_.load();
  if (window == nullptr) return;  // start() shows it with the icon
  if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
    flushPendingMessage();
    return;
  }
  // Posting returns without waiting for the window's thread. If it fails, the balloon stays in
  // pending_ until the next flush.
  if (!PostMessageW(window, kShowHeldMessage, 0, 0)) {
    logging::log("Notification held back: the tray's window took no message ({})", GetLastError());
  }
}

void TrayShell::showMessageNow(const Notification& message) {
  std::lock_guard lock(iconMu_);
  // NIF_INFO tells the shell to read the two balloon fields, so it is set for this one call.
  iconData_.uFlags = kTrayIconFlags | NIF_INFO;
  putText(message.title, iconData_.szInfoTitle);
  putText(message.text, iconData_.szInfo);
  notify(NIM_MODIFY);
  // Later tooltip changes must not repeat the balloon.
  iconData_.uFlags = kTrayIconFlags;
}

void TrayShell::flushPendingMessage() {
  if (!ready_.load()) return;
  std::optional<Notification> held;
  {
    std::lock_guard lock(pendingMu_);
    // Taken out under pendingMu_ and shown after the lock is released, so a thread calling
    // showMessage does not wait while the shell handles the balloon.
    held = std::exchange(pending_, std::nullopt);
  }
  if (held) showMessageNow(*held);
}

NOTIFYICONDATAW TrayShell::iconData() const {
  std::lock_guard lock(iconMu_);
  return iconData_;
}

void TrayShell::handleCommand(MenuCommand command) {
  switch (command) {
    case MenuCommand::togglePause: {
      const bool enabled = toggleTrayEnabled();
      setState(enabled, program_->keyboardHookReady());
      break;
    }
    case MenuCommand::excludeApp: {
      // Asked once: the answer names the program in the notification and
      // is the one excluded.
      const std::string app = program_->frontmostApp();
      const Notification told = excludeCommand(app, [&] { return program_->excludeApp(app); });
      showMessage(told.title, told.text);
      break;
    }
    case MenuCommand::openDictionary: {
      const Error failed = system_.openCustomDictionary();
      if (failed.failed()) showMessage(kOpenDictionaryFailedTitle, failed.text());
      break;
    }
    case MenuCommand::startWithWindows: {
      // The new setting is the opposite of what the registry holds now, not of the check mark
      // drawn when the menu opened.
      const bool on = !system_.startsWithWindows();
      if (const Error failed = system_.setStartWithWindows(on); failed.failed()) {
        logging::log("Start with Windows not changed: {}", failed.text());
        showMessage(kStartWithWindowsFailedTitle, failed.text());
      } else {
        logging::log("{}", on ? "Starts with Windows" : "No longer starts with Windows");
      }
      break;
    }
    case MenuCommand::quit:
      quit();
      break;
    default:
      break;
  }
}

void TrayShell::showMenu() {
  const OwnedMenu owned(CreatePopupMenu());
  if (owned == nullptr) return;
  const HMENU menu = owned.get();
  // The menu is built afresh at each opening, so its texts and check mark need no updating when
  // the state changes.
  for (const MenuItem& item : trayMenuItems(isTrayEnabled(), system_.startsWithWindows())) {
    if (item.command == MenuCommand::none) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    } else {
      const UINT check = item.checked ? MF_CHECKED : MF_UNCHECKED;
      AppendMenuW(menu, MF_STRING | (item.checkable ? check : 0),
                  static_cast<UINT_PTR>(item.command), toWide(item.text).c_str());
    }
  }
  POINT cursor{};
  GetCursorPos(&cursor);
  // Without the foreground, the menu would not close when the user clicks elsewhere.
  SetForegroundWindow(hwnd_);
  // TrackPopupMenu runs its own message loop, so this window's timers and balloons are still
  // handled while the menu is open. No lock may be held here, as those handlers take iconMu_.
  const auto command = static_cast<MenuCommand>(
      TrackPopupMenu(menu, kMenuFlags, cursor.x, cursor.y, 0, hwnd_, nullptr));
  // An empty message that makes the menu's window switch tasks, so that the menu opens properly
  // the next time.
  PostMessageW(hwnd_, WM_NULL, 0, 0);
  if (command != MenuCommand::none) handleCommand(command);
}

void TrayShell::quit() {
  logging::log("Quit from tray");
  // Comes first because the shell can keep showing the icon of an ended process until the mouse
  // passes over it.
  removeIcon();
  program_->beforeExit();
  program_->endProcess(0);  // a quit asked for is a success
}

LRESULT TrayShell::handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // An id of 0 means registration failed. Without that check it would match WM_NULL, which is also
  // 0 and which showMenu posts.
  if (taskbarCreatedMsg_ != 0 && message == taskbarCreatedMsg_) {
    // A restarted taskbar has lost the icon while ready_ is still true. Passing true deletes any
    // leftover first, so NIM_ADD does not fail on a duplicate.
    addIcon(true);
    return 0;
  }
  if (alreadyRunningMsg_ != 0 && message == alreadyRunningMsg_) {
    logging::log("Started again while running");
    showMessage(kAlreadyRunningTitle, kAlreadyRunningText);
    return 0;
  }
  switch (message) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_ENDSESSION:
      // A zero wParam means the shutdown was called off. Otherwise the process may be ended once
      // this returns, so the clean-up has to run now.
      if (wParam != 0) quit();
      return 0;
    case WM_CLOSE:
      // DefWindowProcW would merely destroy the window; quit also runs the clean-up.
      quit();
      return 0;
    case WM_TIMER:
      if (wParam == kAddIconTimer) retryAddIcon();
      return 0;
    case WM_DPICHANGED: {
      std::lock_guard lock(iconMu_);
      // Both words of wParam carry the same scale, for example 144 at 150%.
      dpi_ = LOWORD(wParam);
      loadIcon();
      if (ready_.load()) notify(NIM_MODIFY);
      return 0;
    }
    case WM_WTSSESSION_CHANGE:
      if (wParam == WTS_SESSION_UNLOCK || wParam == WTS_CONSOLE_CONNECT ||
          wParam == WTS_REMOTE_CONNECT) {
        program_->sessionResumed();
      }
      return 0;
    case kTrayCallbackMessage:
      if (opensMenu(lParam)) showMenu();
      return 0;
    case kShowHeldMessage:
      flushPendingMessage();
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

LRESULT CALLBACK trayWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* shell = reinterpret_cast<TrayShell*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (shell == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  // An exception must not unwind through the system code that calls this procedure; the last
  // lambda supplies 0 as the result in that case.
  return guardCallback(
      "trayWndProc", nullptr, [&] { return shell->handleMessage(hwnd, message, wParam, lParam); },
      [] { return LRESULT{0}; });
}

void configureTray(std::unique_ptr<TrayProgram> program) {
  // Stored before the shell takes its address. The pointer must not be null, as the next line
  // dereferences it.
  configuredProgram() = std::move(program);
  programTray().setProgram(*configuredProgram());
}

void startTray() {
  programTray().start();
}

void runAppLoop() {
  MSG message{};
  // GetMessageW returns 0 for WM_QUIT and -1 on an error; comparing with > 0 ends the loop on
  // both.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void setTrayState(bool enabled, bool hookReady) {
  programTray().setState(enabled, hookReady);
}

void setTrayElevatedInFront(bool elevatedInFront) {
  programTray().setElevatedInFront(elevatedInFront);
}

void showTrayMessage(std::string_view title, std::string_view text) {
  programTray().showMessage(title, text);
}

void removeTrayIcon() {
  programTray().removeIcon();
}

void quitApp() {
  programTray().quit();
}

HWND trayHwnd() {
  return programTray().window();
}

Error openCustomDictionary() {
  const Result<std::filesystem::path> path = detect::customDictPath();
  if (path.failed()) return path.error;
  if (Error failed = detect::ensureCustomDictFile(path.value); failed.failed()) return failed;

  const std::wstring notepad = notepadPath();
  if (notepad.empty()) return Error("the system folder is unknown");
  // Both paths are quoted because either may contain spaces, which would split it into several
  // arguments. The program's own path comes first by convention.
  std::wstring commandLine = L"\"" + notepad + L"\" \"" + path.value.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, hence a mutable string and data().
  if (!CreateProcessW(notepad.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return Error("start notepad: " + systemErrorText(GetLastError()));
  }
  // Closing these handles does not end Notepad; it merely gives up this process's hold on it.
  const OwnedHandle thread(process.hThread);
  const OwnedHandle notepadProcess(process.hProcess);
  return {};
}

}  // namespace tavo::tray

namespace tavo::tray {

std::wstring notepadPath() {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  // On success the length leaves out the terminator; when the buffer is too small it is the size
  // needed. "C:\Windows\System32" gives 19 and a path of 31 characters.
  if (length == 0 || length >= MAX_PATH) return {};
  return std::wstring(folder, length) + L"\\notepad.exe";
}

bool tellRunningInstance() {
  const HWND running = FindWindowW(kTrayWindowClass, nullptr);
  if (running == nullptr) return false;
  // Registering the same text gives the same id in both processes. The result is also false when
  // the post fails.
  return PostMessageW(running, RegisterWindowMessageW(kAlreadyRunningMessage), 0, 0) != FALSE;
}

}  // namespace tavo::tray
