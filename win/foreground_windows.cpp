/*
 * Feeds the foreground rules with answers from Windows. A foreground event, or an explicit
 * refresh, goes through updateFrontmostApp to one process-wide tracker, which questions
 * SystemForeground and, on an accepted change, reaches foregroundAppChanged and so the engine. A
 * second event hook watches desktop switches and only marks the modifier record stale.
 */
#include "win/foreground_windows.h"

#include <array>
#include <atomic>
#include <exception>

#include "base/callback_guard.h"
#include "base/handles_windows.h"
#include "base/logging.h"
#include "base/wide_text_windows.h"
#include "win/hook.h"
#include "win/stack_trace_windows.h"
#include "win/window_facts_windows.h"

namespace tavo::win {

namespace {

FrontmostTracker& tracker() {
  static FrontmostTracker instance;
  return instance;
}

std::atomic<HWINEVENTHOOK> frontmostHook{nullptr};

void CALLBACK frontmostEventProc(HWINEVENTHOOK /*hook*/, DWORD /*event*/, HWND window,
                                 LONG /*objectId*/, LONG /*childId*/, DWORD /*eventThread*/,
                                 DWORD /*eventTime*/) {
  // An exception must not unwind into the system code that calls this procedure.
  guardCallback(
      "frontmostEventProc", stackTraceText, [&] { updateFrontmostApp(window); }, [] {});
}

// The secure desktop (UAC, Ctrl+Alt+Del) took the keyboard and gave it
// back: releases made meanwhile never reached the keyboard hook.
std::atomic<HWINEVENTHOOK> desktopSwitchHook{nullptr};

void CALLBACK desktopSwitchEventProc(HWINEVENTHOOK /*hook*/, DWORD /*event*/, HWND /*window*/,
                                     LONG /*objectId*/, LONG /*childId*/, DWORD /*eventThread*/,
                                     DWORD /*eventTime*/) {
  // Only a flag is raised here, because the record belongs to the keyboard hook's logic, which
  // reconciles it.
  hookState().modifiersStale.store(true);
}

}  // namespace

std::string frontmostAppId() {
  return tracker().appID();
}

void refreshFrontmostApp() {
  updateFrontmostApp(GetForegroundWindow());
}

// Out-of-context events arrive through the message loop of the thread that installs the hooks, so
// this thread must keep pumping messages. The zero process and thread ids ask for events from the
// whole desktop.
void installFrontmostObserverOnHookThread() {
  const HWINEVENTHOOK hook =
      SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, frontmostEventProc,
                      0, 0, WINEVENT_OUTOFCONTEXT);
  frontmostHook.store(hook);
  desktopSwitchHook.store(SetWinEventHook(EVENT_SYSTEM_DESKTOPSWITCH, EVENT_SYSTEM_DESKTOPSWITCH,
                                          nullptr, desktopSwitchEventProc, 0, 0,
                                          WINEVENT_OUTOFCONTEXT));
  // Read after the hook is in place, so a switch during installation is not missed; an event for
  // the same window and application then changes nothing.
  refreshFrontmostApp();
}

void uninstallFrontmostObserver() {
  // The exchange hands each handle out once, so a repeated call finds null.
  const OwnedWinEventHook hook(frontmostHook.exchange(nullptr));
  const OwnedWinEventHook desktopHook(desktopSwitchHook.exchange(nullptr));
}

void updateFrontmostApp(HWND window) {
  static SystemForeground system;
  tracker().update(toWindowHandle(window), system);
}

std::string exeNameForPid(std::uint32_t processId) {
  const OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return {};
  constexpr DWORD kPathUnits = 260;
  std::array<wchar_t, kPathUnits> path{};
  DWORD size = kPathUnits;
  // size goes in as the buffer's capacity and comes back as the length without the terminator, so
  // the view ends exactly at the path. A path that doesn't fit fails the query and gives "".
  if (!QueryFullProcessImageNameW(process.get(), 0, path.data(), &size)) return {};
  return exeBaseName(fromWide(std::wstring_view(path.data(), size)));
}

std::string SystemForeground::className(WindowHandle window) const {
  return windowClassName(toHwnd(window));
}

std::uint32_t SystemForeground::processId(WindowHandle window) const {
  return windowProcessId(toHwnd(window));
}

std::uint32_t SystemForeground::ownProcessId() const {
  return static_cast<std::uint32_t>(GetCurrentProcessId());
}

std::string SystemForeground::exeName(std::uint32_t processId) const {
  return exeNameForPid(processId);
}

void SystemForeground::appChanged() {
  foregroundAppChanged();
}

void foregroundAppChanged() {
  guardCallback("foreground change", [] {
    // The engine pointer is loaded once, so the null test and the call see the same value.
    if (InputSink* engine = hookState().engine.load()) engine->invalidateContext();
  });
}

}  // namespace tavo::win
