#include "win/hook_windows.h"

#include <windows.h>

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "base/callback_guard.h"
#include "base/detached_thread.h"
#include "base/handles_windows.h"
#include "base/logging.h"
#include "base/metrics.h"
#include "engine/injection.h"
#include "win/foreground_windows.h"
#include "win/hook_watchdog.h"
#include "win/input.h"
#include "win/input_windows.h"
#include "win/replacer_windows.h"
#include "win/secret_field_windows.h"
#include "win/selection_windows.h"
#include "win/stack_trace_windows.h"
#include "win/window_facts_windows.h"
#include "win/winkeys.h"

namespace tavo::win {

namespace {

// The installed hooks, written by the hook thread before they can fire and
// read by the hook procedures for CallNextHookEx.
std::mutex hookHandlesMu;
HHOOK keyboardHook = nullptr;
HHOOK mouseHook = nullptr;

HHOOK storedHook(const HHOOK& hook) {
  std::lock_guard lock(hookHandlesMu);
  return hook;
}

void storeHook(HHOOK& slot, HHOOK hook) {
  std::lock_guard lock(hookHandlesMu);
  slot = hook;
}

HHOOK exchangeHook(HHOOK& slot, HHOOK hook) {
  std::lock_guard lock(hookHandlesMu);
  return std::exchange(slot, hook);
}

// The latest entry into either hook procedure, in GetTickCount's ticks: what
// the watchdog compares with the system's last input.
std::atomic<DWORD> lastHookCallTick{0};

void noteHookCall() {
  lastHookCallTick.store(GetTickCount(), std::memory_order_relaxed);
}

std::atomic<std::int64_t> watchdogIntervalMs{HookWatchdog::kCheckInterval.count()};
std::atomic<std::int64_t> watchdogLimitMs{HookWatchdog::kUnseenLimit.count()};

// The hook thread, for messages to its loop.
std::atomic<DWORD> hookThreadId{0};
// Asks the hook thread to take its hooks out without telling the watchdog.
constexpr UINT kDropHooksMessage = WM_APP + 1;

// Where the hooks report to the tray.
std::mutex shellMu;
std::function<void(std::string_view, std::string_view)> trayMessages;
std::function<void(bool)> trayState;
std::atomic<bool> announceStart{true};

void showTrayMessage(std::string_view title, std::string_view text) {
  std::function<void(std::string_view, std::string_view)> show;
  {
    std::lock_guard lock(shellMu);
    show = trayMessages;
  }
  if (show) show(title, text);
}

void reportTrayState(bool hookReady) {
  std::function<void(bool)> report;
  {
    std::lock_guard lock(shellMu);
    report = trayState;
  }
  if (report) report(hookReady);
}

LRESULT callNextKey(int nCode, WPARAM wParam, LPARAM lParam) {
  return CallNextHookEx(storedHook(keyboardHook), nCode, wParam, lParam);
}

LRESULT callNextMouse(int nCode, WPARAM wParam, LPARAM lParam) {
  return CallNextHookEx(storedHook(mouseHook), nCode, wParam, lParam);
}

// Touched only on the hook thread.
KeyboardHookLogic& keyboardLogic() {
  static KeyboardHookLogic logic(systemKeyboard(), hookState().heldModifiers);
  return logic;
}

// The release of an Alt or Windows key swallowed because its chord key
// was held back goes out again behind the masking key. Not from the hook
// thread, which must not wait on input being sent while hooks are called.
void sendMaskedReleaseElsewhere(std::uint32_t modifierVk) {
  const Error err = startDetachedThread([modifierVk] {
    const InputBatch records = maskedReleaseInputs(modifierVk, inputSystem()->scanCode());
    if (sendInputs(records).sent != static_cast<std::int32_t>(records.size())) {
      logging::log("Modifier release after a held chord not sent again");
    }
  });
  if (err.failed()) logging::log("Cannot send the modifier release again: {}", err.text());
}

// Keys after which the focus may be in another field: until it has been
// judged again, the keys that follow pass as a password's.
bool keyMayMoveFocus(WPARAM message, DWORD virtualKey) {
  if (message != WM_KEYDOWN && message != WM_SYSKEYDOWN) return false;
  return virtualKey == VK_TAB || virtualKey == VK_RETURN || virtualKey == VK_ESCAPE;
}

bool buttonMayMoveFocus(WPARAM message) {
  return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
         message == WM_XBUTTONDOWN;
}

LRESULT CALLBACK keyboardHookProc(int nCode, WPARAM wParam, LPARAM lParam) {
  noteHookCall();
  if (nCode < 0) return callNextKey(nCode, wParam, lParam);
  return guardCallback(
      "keyboardHookProc", stackTraceText,
      [&]() -> LRESULT {
        const auto* hook = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        const KeyboardHookEvent event{static_cast<std::uint32_t>(wParam), hook->vkCode,
                                      hook->scanCode, hook->flags, hook->dwExtraInfo};
        if (hookState().modifiersStale.load() && hookState().modifiersStale.exchange(false)) {
          keyboardLogic().reconcileModifiers();
        }
        const bool swallowed =
            keyboardLogic().handle(event, injecting.load(), hookState().engine.load());
        if (const std::optional<std::uint32_t> release = keyboardLogic().takeMaskedRelease()) {
          sendMaskedReleaseElsewhere(*release);
        }
        // After the engine judged the key itself (Enter may finish a word),
        // whether it was passed, swallowed or is replayed later (a replay
        // passes through here again).
        if (!swallowed && keyMayMoveFocus(wParam, hook->vkCode)) noteFocusMayMove();
        if (swallowed) return 1;
        return callNextKey(nCode, wParam, lParam);
      },
      [&] { return callNextKey(nCode, wParam, lParam); });
}

LRESULT CALLBACK mouseHookProc(int nCode, WPARAM wParam, LPARAM lParam) {
  noteHookCall();
  if (nCode < 0) return callNextMouse(nCode, wParam, lParam);
  return guardCallback(
      "mouseHookProc", stackTraceText,
      [&]() -> LRESULT {
        const auto* hook = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
        const MouseHookEvent event{hook->pt.x,  hook->pt.y, hook->mouseData,
                                   hook->flags, hook->time, hook->dwExtraInfo};
        HookState& state = hookState();
        if (handleMouseHookEvent(state.mouseSlots, state.mouseGateState, state.engine.load(), event,
                                 static_cast<std::uint32_t>(wParam))) {
          return 1;
        }
        if (buttonMayMoveFocus(wParam)) noteFocusMayMove();
        return callNextMouse(nCode, wParam, lParam);
      },
      [&] { return callNextMouse(nCode, wParam, lParam); });
}

// Installs both hooks, or neither.
Error installHookPair(HHOOK& keyboard, HHOOK& mouse) {
  const HMODULE module = GetModuleHandleW(nullptr);
  keyboard = SetWindowsHookExW(WH_KEYBOARD_LL, keyboardHookProc, module, 0);
  if (keyboard == nullptr) return Error("SetWindowsHookExW(WH_KEYBOARD_LL) failed");
  mouse = SetWindowsHookExW(WH_MOUSE_LL, mouseHookProc, module, 0);
  if (mouse == nullptr) {
    UnhookWindowsHookEx(keyboard);
    keyboard = nullptr;
    return Error("SetWindowsHookExW(WH_MOUSE_LL) failed");
  }
  return {};
}

void uninstallHooks() {
  if (HHOOK mouse = exchangeHook(mouseHook, nullptr); mouse != nullptr) UnhookWindowsHookEx(mouse);
  if (HHOOK keyboard = exchangeHook(keyboardHook, nullptr); keyboard != nullptr) {
    UnhookWindowsHookEx(keyboard);
  }
}

// The new hooks go in before the old ones come out. Hooks are called on
// this thread only while it waits for messages, so no event meets both
// pairs or neither.
Error reinstallHooks() {
  HHOOK keyboard = nullptr;
  HHOOK mouse = nullptr;
  if (Error failed = installHookPair(keyboard, mouse); failed.failed()) return failed;
  // The system has usually removed the old ones already; then these fail.
  if (HHOOK old = exchangeHook(keyboardHook, keyboard); old != nullptr) UnhookWindowsHookEx(old);
  if (HHOOK old = exchangeHook(mouseHook, mouse); old != nullptr) UnhookWindowsHookEx(old);
  return {};
}

std::wstring desktopName(HDESK desktop) {
  std::array<wchar_t, 256> name{};
  DWORD needed = 0;
  if (!GetUserObjectInformationW(desktop, UOI_NAME, name.data(),
                                 static_cast<DWORD>(name.size() * sizeof(wchar_t)), &needed)) {
    return {};
  }
  return name.data();
}

// Whether keys typed now reach this thread's desktop, whose input the hooks
// see. The secure desktop (lock screen, elevation prompt) cannot even be
// opened.
bool inputDesktopIsOurs() {
  struct DesktopCloser {
    void operator()(HDESK desktop) const { CloseDesktop(desktop); }
  };
  const std::unique_ptr<std::remove_pointer_t<HDESK>, DesktopCloser> input(
      OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS));
  if (!input) return false;
  const std::wstring inputName = desktopName(input.get());
  return !inputName.empty() && inputName == desktopName(GetThreadDesktop(GetCurrentThreadId()));
}

// The tray's icon call waits for the shell, which the hook thread must not
// do: hooks are called on it meanwhile.
void reportTrayStateElsewhere(bool hookReady) {
  const Error err = startDetachedThread([hookReady] { reportTrayState(hookReady); });
  if (err.failed()) logging::log("Cannot tell the tray about the hooks: {}", err.text());
}

HookStarter& hookStarter();

// Whether the window in front belongs to a process of a higher integrity
// level than this one (a program run as administrator while this one is
// not): the system gives the hooks of this process none of its input. A
// process whose level cannot be read is taken for one.
DWORD integrityLevel(HANDLE token) {
  std::array<unsigned char, 64> buffer{};
  DWORD size = 0;
  if (!GetTokenInformation(token, TokenIntegrityLevel, buffer.data(),
                           static_cast<DWORD>(buffer.size()), &size)) {
    return 0;
  }
  const auto* label = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(buffer.data());
  const UCHAR count = *GetSidSubAuthorityCount(label->Label.Sid);
  if (count == 0) return 0;
  return *GetSidSubAuthority(label->Label.Sid, count - 1);
}

bool foregroundAboveUs() {
  static const DWORD kOwnIntegrity = [] {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return DWORD{0};
    const OwnedHandle owned(token);
    return integrityLevel(token);
  }();
  if (kOwnIntegrity == 0 || kOwnIntegrity >= SECURITY_MANDATORY_HIGH_RID) return false;
  const HWND front = GetForegroundWindow();
  if (front == nullptr) return false;
  const DWORD processId = windowProcessId(front);
  if (processId == 0 || processId == GetCurrentProcessId()) return false;
  const OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return true;
  HANDLE token = nullptr;
  if (!OpenProcessToken(process.get(), TOKEN_QUERY, &token)) return true;
  const OwnedHandle owned(token);
  const DWORD theirs = integrityLevel(token);
  return theirs == 0 || theirs > kOwnIntegrity;
}

std::mutex elevatedMu;
std::function<void(bool)> trayElevated;

void reportElevatedElsewhere(bool elevatedInFront) {
  const Error err = startDetachedThread([elevatedInFront] {
    std::function<void(bool)> report;
    {
      std::lock_guard lock(elevatedMu);
      report = trayElevated;
    }
    if (report) report(elevatedInFront);
  });
  if (err.failed()) logging::log("Cannot tell the tray about the window in front: {}", err.text());
}

// The hooks were lost and installed again: keys went by unseen meanwhile,
// so the word being typed, the undo memory and the record of the held
// modifiers may all be wrong.
void forgetWhatTheHooksMissed() {
  hookState().modifiersStale.store(true);
  if (InputSink* engine = hookState().engine.load()) engine->invalidateContext();
}

// One tick of the watchdog on the hook thread.
class HookWatch {
 public:
  HookWatch() : watchdog_(GetTickCount(), std::chrono::milliseconds(watchdogLimitMs.load())) {}

  void check() {
    LASTINPUTINFO input{};
    input.cbSize = sizeof(input);
    // The last input first: a key arriving between the two calls must not
    // carry a tick later than the check's.
    if (!GetLastInputInfo(&input)) return;
    const HookWatchdogSample sample{GetTickCount(), input.dwTime, lastHookCallTick.load(),
                                    inputDesktopIsOurs(), foregroundAboveUs()};
    const HookWatchdogVerdict verdict = watchdog_.check(sample);
    if (verdict.elevatedChanged) {
      if (verdict.elevatedInFront && !elevatedLogged_) {
        elevatedLogged_ = true;
        logging::log(
            "The window in front runs as administrator: its keys do not reach Tavo, "
            "which does not correct there");
      }
      reportElevatedElsewhere(verdict.elevatedInFront);
    }
    if (!verdict.reinstall) return;

    logging::metricTapTimeouts.fetch_add(1);
    const double seconds = static_cast<double>(verdict.unseen.count()) / 1000.0;
    if (Error failed = reinstallHooks(); failed.failed()) {
      logging::log("Keyboard hook lost (input unseen for {:.1f} s) and not installed again: {}",
                   seconds, failed.text());
      if (hookStarter().markLost(true)) reportTrayStateElsewhere(false);
      return;
    }
    forgetWhatTheHooksMissed();
    logging::log("Keyboard hook lost (input unseen for {:.1f} s); both hooks installed again",
                 seconds);
    if (hookStarter().markLost(false)) reportTrayStateElsewhere(true);
  }

 private:
  HookWatchdog watchdog_;
  bool elevatedLogged_ = false;
};

void runMessageLoop() {
  HookWatch watch;
  const UINT_PTR timer =
      SetTimer(nullptr, 0, static_cast<UINT>(watchdogIntervalMs.load()), nullptr);
  if (timer == 0) logging::log("Hook watchdog not started: SetTimer error {}", GetLastError());
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.hwnd == nullptr && message.message == WM_TIMER && message.wParam == timer) {
      guardCallback(
          "hook watchdog", stackTraceText, [&watch] { watch.check(); }, [] {});
      continue;
    }
    if (message.hwnd == nullptr && message.message == kDropHooksMessage) {
      uninstallHooks();
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (timer != 0) KillTimer(nullptr, timer);
}

// The hook thread. Reports once on started: the error, or none once both
// hooks are installed; then runs the message loop for the life of the
// process.
void runHookThread(std::promise<Error>& started) {
  // From here on nothing this thread logs waits for the log's file.
  if (Error failed = logging::queueLinesOfThisThread(); failed.failed()) {
    logging::log("Hook thread lines are written directly: {}", failed.text());
  }
  HHOOK keyboard = nullptr;
  HHOOK mouse = nullptr;
  if (Error failed = installHookPair(keyboard, mouse); failed.failed()) {
    started.set_value(failed);
    return;
  }
  storeHook(keyboardHook, keyboard);
  storeHook(mouseHook, mouse);
  hookThreadId.store(GetCurrentThreadId());
  installFrontmostObserverOnHookThread();
  if (announceStart.exchange(false))
    showTrayMessage("Tavo работает", "Значок Tavo — в трее у часов");
  started.set_value(Error());

  runMessageLoop();

  uninstallFrontmostObserver();
  uninstallHooks();
}

Error startHook() {
  auto started = std::make_shared<std::promise<Error>>();
  std::future<Error> report = started->get_future();
  const Error err = startDetachedThread([started] {
    try {
      runHookThread(*started);
    } catch (const std::exception& e) {
      logPanic("hook thread", e.what(), stackTraceText);
      try {
        started->set_value(Error(std::string("hook thread: ") + e.what()));
      } catch (const std::future_error&) {
        // Already reported; the hooks were running.
      }
    }
  });
  if (err.failed()) return err.wrap("hook thread");
  return report.get();
}

HookStarter& hookStarter() {
  static HookStarter starter(startHook, reportTrayState);
  return starter;
}

}  // namespace

Error ensureKeyboardHook() {
  return hookStarter().ensureKeyboardHook();
}

bool isKeyboardHookReady() {
  return hookStarter().ready();
}

void retryKeyboardHookInBackground() {
  const Error err = startDetachedThread([] {
    runHookRetryLoop(hookStarter(), [](std::chrono::milliseconds interval) {
      std::this_thread::sleep_for(interval);
    });
  });
  if (err.failed()) logging::log("Cannot start the keyboard hook retry: {}", err.text());
}

void setHookWatchdogTiming(std::chrono::milliseconds interval,
                           std::chrono::milliseconds unseenLimit) {
  watchdogIntervalMs.store(interval.count());
  watchdogLimitMs.store(unseenLimit.count());
}

bool dropHooksUnannounced() {
  const DWORD thread = hookThreadId.load();
  return thread != 0 && PostThreadMessageW(thread, kDropHooksMessage, 0, 0) != 0;
}

void attachEngine(InputSink* engine) {
  hookState().engine.store(engine);
}

void setHookTrayMessages(std::function<void(std::string_view, std::string_view)> show) {
  std::lock_guard lock(shellMu);
  trayMessages = std::move(show);
}

void setHookAnnouncesStart(bool announce) {
  announceStart.store(announce);
}

void setHookTrayElevated(std::function<void(bool elevatedInFront)> show) {
  std::lock_guard lock(elevatedMu);
  trayElevated = std::move(show);
}

void setHookTrayState(std::function<void(bool hookReady)> setTrayState) {
  std::lock_guard lock(shellMu);
  trayState = std::move(setTrayState);
}

}  // namespace tavo::win
