#include "tray/tray_windows.h"

#include <wtsapi32.h>

#include <exception>
#include <span>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "base/wide_text_windows.h"
#include "detect/custom_dict_watcher.h"
#include "tray/exclude_command.h"

namespace tavo::tray {

namespace {

constexpr UINT kMenuFlags = TPM_RIGHTBUTTON | TPM_RETURNCMD;

template <std::size_t N>
void putText(std::string_view text, wchar_t (&field)[N]) {
  utf16Fixed(text, std::span<wchar_t>(field, N));
}

TrayServices withDefaults(TrayServices services) {
  if (!services.notifyIcon) {
    services.notifyIcon = [](DWORD message, const NOTIFYICONDATAW& data) {
      NOTIFYICONDATAW copy = data;
      return Shell_NotifyIconW(message, &copy) != FALSE;
    };
  }
  if (!services.keyboardHookReady) services.keyboardHookReady = [] { return false; };
  if (!services.frontmostApp) services.frontmostApp = [] { return std::string(); };
  if (!services.excludeApp) {
    services.excludeApp = [](std::string_view) {
      PauseResult result;
      result.error = Error("settings are not available");
      return result;
    };
  }
  if (!services.beforeExit) services.beforeExit = [] {};
  if (!services.endProcess)
    services.endProcess = [](int status) { ExitProcess(static_cast<UINT>(status)); };
  if (!services.openCustomDictionary) services.openCustomDictionary = openCustomDictionary;
  if (!services.sessionResumed) services.sessionResumed = [] {};
  return services;
}

HICON loadTrayIcon() {
  const auto icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"APP", IMAGE_ICON,
                                                  GetSystemMetrics(SM_CXSMICON),
                                                  GetSystemMetrics(SM_CYSMICON), 0));
  if (icon != nullptr) return icon;
  return LoadIconW(nullptr, IDI_APPLICATION);
}

TrayShell& programTray() {
  static TrayShell shell;
  return shell;
}

}  // namespace

TrayShell::TrayShell(TrayServices services) : services_(withDefaults(std::move(services))) {}

TrayShell::~TrayShell() {
  if (hwnd_ == nullptr) return;
  // Detached first, so that its WM_DESTROY does not end the message loop.
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  WTSUnRegisterSessionNotification(hwnd_);
  DestroyWindow(hwnd_);
}

void TrayShell::setServices(TrayServices services) {
  services_ = withDefaults(std::move(services));
}

void TrayShell::start() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = trayWndProc;
  windowClass.lpszClassName = kTrayWindowClass;
  RegisterClassExW(&windowClass);  // a second registration fails harmlessly

  hwnd_ = CreateWindowExW(0, kTrayWindowClass, kTrayWindowClass, 0, 0, 0, 0, 0, nullptr, nullptr,
                          nullptr, nullptr);
  if (hwnd_ != nullptr) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    if (WTSRegisterSessionNotification(hwnd_, NOTIFY_FOR_THIS_SESSION) == FALSE) {
      logging::vlog("WTSRegisterSessionNotification failed: {}", GetLastError());
    }
  }
  taskbarCreatedMsg_ = RegisterWindowMessageW(L"TaskbarCreated");

  bool added = false;
  {
    std::lock_guard lock(iconMu_);
    iconData_ = NOTIFYICONDATAW{};
    iconData_.cbSize = sizeof(NOTIFYICONDATAW);
    iconData_.hWnd = hwnd_;
    iconData_.uID = kTrayIconID;
    iconData_.uFlags = kTrayIconFlags;
    iconData_.uCallbackMessage = kTrayCallbackMessage;
    iconData_.hIcon = loadTrayIcon();
    putText(kInitialTooltip, iconData_.szTip);
    added = notify(NIM_ADD);
  }
  if (added) {
    ready_.store(true);
    flushPendingMessage();
  }
}

bool TrayShell::notify(DWORD message) {
  return services_.notifyIcon(message, iconData_);
}

void TrayShell::setState(bool enabled, bool hookReady) {
  std::lock_guard lock(iconMu_);
  putText(tooltipText(enabled, hookReady), iconData_.szTip);
  notify(NIM_MODIFY);
}

void TrayShell::showMessage(std::string_view title, std::string_view text) {
  if (!ready_.load()) {
    std::lock_guard lock(pendingMu_);
    pending_ = Notification{std::string(title), std::string(text)};
    return;
  }
  std::lock_guard lock(iconMu_);
  iconData_.uFlags = kTrayIconFlags | NIF_INFO;
  putText(title, iconData_.szInfoTitle);
  putText(text, iconData_.szInfo);
  notify(NIM_MODIFY);
  // Later tooltip changes must not repeat the balloon.
  iconData_.uFlags = kTrayIconFlags;
}

void TrayShell::flushPendingMessage() {
  std::optional<Notification> held;
  {
    std::lock_guard lock(pendingMu_);
    held = std::exchange(pending_, std::nullopt);
  }
  if (held) showMessage(held->title, held->text);
}

NOTIFYICONDATAW TrayShell::iconData() const {
  std::lock_guard lock(iconMu_);
  return iconData_;
}

void TrayShell::handleCommand(std::uint32_t command) {
  switch (command) {
    case kCommandTogglePause: {
      const bool enabled = toggleTrayEnabled();
      setState(enabled, services_.keyboardHookReady());
      break;
    }
    case kCommandExcludeApp: {
      // Asked once: the answer names the program in the notification and
      // is the one excluded.
      const std::string app = services_.frontmostApp();
      const Notification told = excludeCommand(app, [&] { return services_.excludeApp(app); });
      showMessage(told.title, told.text);
      break;
    }
    case kCommandOpenDictionary: {
      const Error failed = services_.openCustomDictionary();
      if (failed.failed()) showMessage(kOpenDictionaryFailedTitle, failed.text());
      break;
    }
    case kCommandQuit:
      quit();
      break;
    default:
      break;
  }
}

void TrayShell::showMenu() {
  const HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return;
  for (const MenuItem& item : trayMenuItems(isTrayEnabled())) {
    if (item.command == 0) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuW(menu, MF_STRING, item.command, toWide(item.text).c_str());
    }
  }
  POINT cursor{};
  GetCursorPos(&cursor);
  SetForegroundWindow(hwnd_);
  const auto command = static_cast<std::uint32_t>(
      TrackPopupMenu(menu, kMenuFlags, cursor.x, cursor.y, 0, hwnd_, nullptr));
  PostMessageW(hwnd_, WM_NULL, 0, 0);
  if (command != 0) handleCommand(command);
  DestroyMenu(menu);
}

void TrayShell::quit() {
  logging::log("Quit from tray");
  {
    std::lock_guard lock(iconMu_);
    notify(NIM_DELETE);
  }
  services_.beforeExit();
  services_.endProcess(0);  // a quit asked for is a success
}

LRESULT TrayShell::handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (taskbarCreatedMsg_ != 0 && message == taskbarCreatedMsg_) {
    bool added = false;
    {
      std::lock_guard lock(iconMu_);
      added = notify(NIM_ADD);
    }
    if (added) {
      ready_.store(true);
      flushPendingMessage();
    }
    return 0;
  }
  switch (message) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_ENDSESSION:
      if (wParam != 0) quit();
      return 0;
    case WM_CLOSE:
      quit();
      return 0;
    case WM_COMMAND:
      // Not sent by the menu (it returns its choice); lets another program,
      // such as a test driver, run a menu command by its number.
      if (HIWORD(wParam) == 0 && lParam == 0) handleCommand(LOWORD(wParam));
      return 0;
    case WM_WTSSESSION_CHANGE:
      if (wParam == WTS_SESSION_UNLOCK || wParam == WTS_CONSOLE_CONNECT ||
          wParam == WTS_REMOTE_CONNECT) {
        services_.sessionResumed();
      }
      return 0;
    case kTrayCallbackMessage:
      if (opensMenu(lParam)) showMenu();
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

LRESULT CALLBACK trayWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* shell = reinterpret_cast<TrayShell*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (shell == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  try {
    return shell->handleMessage(hwnd, message, wParam, lParam);
  } catch (const std::exception& e) {
    logging::log("PANIC in trayWndProc: {}", e.what());
  } catch (...) {
    logging::log("PANIC in trayWndProc: unknown exception");
  }
  return 0;
}

void configureTray(TrayServices services) {
  programTray().setServices(std::move(services));
}

void startTray() {
  programTray().start();
}

void runAppLoop() {
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void setTrayState(bool enabled, bool hookReady) {
  programTray().setState(enabled, hookReady);
}

void showTrayMessage(std::string_view title, std::string_view text) {
  programTray().showMessage(title, text);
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

  std::wstring commandLine = L"notepad \"" + path.value.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return Error("start notepad: " + systemErrorText(GetLastError()));
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

}  // namespace tavo::tray
