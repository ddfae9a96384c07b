/*
 * Follows the foreground window through a system event hook and passes it to one shared tracker,
 * from which frontmostAppId answers. The tracker receives its system calls as a table of
 * functions, among them goAppSwitched, which has the engine invalidate its context. A second hook
 * marks the modifier state as stale when the desktop switches. Both hooks are out of context, so
 * their callbacks run on the thread that installed them, and that thread must run a message loop.
 */
#include "win/appid_windows.h"

#include <array>
#include <atomic>
#include <exception>

#include "base/logging.h"
#include "base/wide_text_windows.h"
#include "win/hook_control.h"
#include "win/stack_trace_windows.h"

namespace tavo::win {

namespace {

FrontmostTracker& tracker() {
  // Built on first use, so it does not depend on the order in which global objects are set up.
  static FrontmostTracker instance;
  return instance;
}

std::atomic<HWINEVENTHOOK> frontmostHook{nullptr};

HWND toHwnd(WindowHandle window) {
  return reinterpret_cast<HWND>(window);
}

std::string windowClassName(WindowHandle window) {
  constexpr int kClassNameUnits = 128;
  std::array<wchar_t, kClassNameUnits> buffer{};
  const int length = GetClassNameW(toHwnd(window), buffer.data(), kClassNameUnits);
  // Zero means failure, for example a window that has closed meanwhile; the name is then empty.
  if (length <= 0) return {};
  return fromWide(std::wstring_view(buffer.data(), static_cast<std::size_t>(length)));
}

std::uint32_t windowProcessId(WindowHandle window) {
  // Stays 0 when the window no longer exists.
  DWORD processId = 0;
  GetWindowThreadProcessId(toHwnd(window), &processId);
  return processId;
}

// Closes the handle on every way out of the scope. Build it only from a handle that was opened,
// and do not copy it, or the handle is closed twice.
struct ProcessHandle {
  HANDLE handle;
  ~ProcessHandle() { CloseHandle(handle); }
};

void CALLBACK frontmostEventProc(HWINEVENTHOOK /*hook*/, DWORD /*event*/, HWND window,
                                 LONG /*objectId*/, LONG /*childId*/, DWORD /*eventThread*/,
                                 DWORD /*eventTime*/) {
  // No exception may unwind into the system code that calls this, so the update runs inside the
  // guard.
  guardSystemCallback(
      "frontmostEventProc", stackTraceText, [&] { updateFrontmostApp(window); }, [] {});
}

// The secure desktop (UAC, Ctrl+Alt+Del) took the keyboard and gave it
// back: releases made meanwhile never reached the keyboard hook.
std::atomic<HWINEVENTHOOK> desktopSwitchHook{nullptr};

void CALLBACK desktopSwitchEventProc(HWINEVENTHOOK /*hook*/, DWORD /*event*/, HWND /*window*/,
                                     LONG /*objectId*/, LONG /*childId*/, DWORD /*eventThread*/,
                                     DWORD /*eventTime*/) {
  hookState().modifiersStale.store(true);
}

}  // namespace

std::string frontmostAppId() {
  return tracker().appID();
}

void refreshFrontmostApp() {
  updateFrontmostApp(GetForegroundWindow());
}

void installFrontmostObserverOnHookThread() {
  // The same event as lower and upper bound limits the hook to that event; the two zeros mean all
  // processes and threads.
  const HWINEVENTHOOK hook =
      SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, frontmostEventProc,
                      0, 0, WINEVENT_OUTOFCONTEXT);
  frontmostHook.store(hook);
  desktopSwitchHook.store(SetWinEventHook(EVENT_SYSTEM_DESKTOPSWITCH, EVENT_SYSTEM_DESKTOPSWITCH,
                                          nullptr, desktopSwitchEventProc, 0, 0,
                                          WINEVENT_OUTOFCONTEXT));
  // The hook reports changes only, so the window already in front is read once. Doing this after
  // the hook is set leaves no gap in which a switch could be missed.
  refreshFrontmostApp();
}

void uninstallFrontmostObserver() {
  // Taking the handle out and leaving null makes a second call harmless to the hook.
  // UnhookWinEvent works only on the thread that set the hook.
  const HWINEVENTHOOK hook = frontmostHook.exchange(nullptr);
  if (hook != nullptr) UnhookWinEvent(hook);
  const HWINEVENTHOOK desktopHook = desktopSwitchHook.exchange(nullptr);
  if (desktopHook != nullptr) UnhookWinEvent(desktopHook);
}

void updateFrontmostApp(HWND window) {
  static const ForegroundQueries kQueries = systemForegroundQueries();
  tracker().update(reinterpret_cast<WindowHandle>(window), kQueries);
}

std::string exeNameForPID(std::uint32_t processId) {
  // The limited right is enough for the image name and is granted for more processes than full
  // query access.
  const HANDLE opened = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (opened == nullptr) return {};
  const ProcessHandle process{opened};
  constexpr DWORD kPathUnits = 260;
  std::array<wchar_t, kPathUnits> path{};
  // Goes in as the room in the buffer and comes back as the length without the closing zero. A
  // path that does not fit makes the call fail, and the name is empty.
  DWORD size = kPathUnits;
  if (!QueryFullProcessImageNameW(process.handle, 0, path.data(), &size)) return {};
  return exeBaseName(fromWide(std::wstring_view(path.data(), size)));
}

ForegroundQueries systemForegroundQueries() {
  ForegroundQueries queries;
  queries.className = windowClassName;
  queries.processId = windowProcessId;
  queries.ownProcessId = [] { return static_cast<std::uint32_t>(GetCurrentProcessId()); };
  queries.exeNameForPID = exeNameForPID;
  queries.appSwitched = goAppSwitched;
  return queries;
}

void goAppSwitched() {
  try {
    // Loaded once, so the pointer tested is the one used; null means there is no engine to tell.
    if (InputSink* engine = hookState().engine.load()) engine->invalidateContext();
  } catch (const std::exception& e) {
    logging::log("PANIC in goAppSwitched: {}", e.what());
  } catch (...) {
    logging::log("PANIC in goAppSwitched: {}", "unknown exception");
  }
}

}  // namespace tavo::win
