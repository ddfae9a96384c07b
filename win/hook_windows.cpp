#include "win/hook_windows.h"

#include <windows.h>

#include <fmt/format.h>

#include <array>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "base/logging.h"
#include "engine/injection.h"
#include "win/appid_windows.h"
#include "win/replacer_windows.h"
#include "win/selection_windows.h"
#include "win/stack_trace_windows.h"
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

// Where the hooks report to the tray.
std::mutex shellMu;
std::function<void(std::string_view, std::string_view)> trayMessages;
std::function<void(bool)> trayState;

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

LRESULT CALLBACK keyboardHookProc(int nCode, WPARAM wParam, LPARAM lParam) {
  if (nCode < 0) return callNextKey(nCode, wParam, lParam);
  return guardSystemCallback(
      "keyboardHookProc", stackTraceText,
      [&]() -> LRESULT {
        const auto* hook = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        const KeyboardHookEvent event{static_cast<std::uint32_t>(wParam), hook->vkCode,
                                      hook->scanCode, hook->flags, hook->dwExtraInfo};
        if (hookState().modifiersStale.load() && hookState().modifiersStale.exchange(false)) {
          keyboardLogic().reconcileModifiers();
        }
        if (keyboardLogic().handle(event, injecting.load(), hookState().engine.load())) {
          return 1;
        }
        return callNextKey(nCode, wParam, lParam);
      },
      [&] { return callNextKey(nCode, wParam, lParam); });
}

LRESULT CALLBACK mouseHookProc(int nCode, WPARAM wParam, LPARAM lParam) {
  if (nCode < 0) return callNextMouse(nCode, wParam, lParam);
  return guardSystemCallback(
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
        return callNextMouse(nCode, wParam, lParam);
      },
      [&] { return callNextMouse(nCode, wParam, lParam); });
}

void runMessageLoop() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// The hook thread. Reports once on started: the error, or none once both
// hooks are installed; then runs the message loop for the life of the
// process.
void runHookThread(std::promise<Error>& started) {
  const HMODULE module = GetModuleHandleW(nullptr);
  HHOOK keyboard = SetWindowsHookExW(WH_KEYBOARD_LL, keyboardHookProc, module, 0);
  if (keyboard == nullptr) {
    started.set_value(Error("SetWindowsHookExW(WH_KEYBOARD_LL) failed"));
    return;
  }
  storeHook(keyboardHook, keyboard);
  HHOOK mouse = SetWindowsHookExW(WH_MOUSE_LL, mouseHookProc, module, 0);
  if (mouse == nullptr) {
    UnhookWindowsHookEx(keyboard);
    storeHook(keyboardHook, nullptr);
    started.set_value(Error("SetWindowsHookExW(WH_MOUSE_LL) failed"));
    return;
  }
  storeHook(mouseHook, mouse);
  installFrontmostObserverOnHookThread();
  showTrayMessage("Tavo работает", "Значок Tavo — в трее у часов");
  started.set_value(Error());

  runMessageLoop();

  uninstallFrontmostObserver();
  UnhookWindowsHookEx(mouse);
  storeHook(mouseHook, nullptr);
  UnhookWindowsHookEx(keyboard);
  storeHook(keyboardHook, nullptr);
}

Error startHook() {
  auto started = std::make_shared<std::promise<Error>>();
  std::future<Error> report = started->get_future();
  try {
    std::thread([started] {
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
    }).detach();
  } catch (const std::system_error& e) {
    return Error(std::string("start hook thread: ") + e.what());
  }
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
  try {
    std::thread([] {
      runHookRetryLoop(hookStarter(), [](std::chrono::milliseconds interval) {
        std::this_thread::sleep_for(interval);
      });
    }).detach();
  } catch (const std::system_error& e) {
    logging::log("Cannot start the keyboard hook retry: {}", e.what());
  }
}

void attachEngine(InputSink* engine) {
  hookState().engine.store(engine);
}

void setHookTrayMessages(std::function<void(std::string_view, std::string_view)> show) {
  std::lock_guard lock(shellMu);
  trayMessages = std::move(show);
}

void setHookTrayState(std::function<void(bool hookReady)> setTrayState) {
  std::lock_guard lock(shellMu);
  trayState = std::move(setTrayState);
}

}  // namespace tavo::win
