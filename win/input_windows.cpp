/*
 * Makes the Win32 calls behind the input synthesis and keeps the process-wide pointer through
 * which callers reach them. inputSystem hands out a shared copy of that pointer, which starts at a
 * SystemInput whose overrides forward to the free functions before it. ScopedInputSystem swaps the
 * pointer for its lifetime and then puts the earlier one back. The pointer is atomic, so fetching
 * it waits for no scope; a separate mutex makes scopes take turns.
 */
#include "win/input_windows.h"

#include <atomic>

#include <windows.h>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "base/wide_text_windows.h"
#include "win/secret_field.h"
#include "win/window_facts_windows.h"
#include "win/winkeys.h"

namespace tavo::win {

namespace {

// SendInput is given this size; the records are built for it.
static_assert(sizeof(INPUT) == 40, "INPUT as SendInput expects it on 64-bit Windows");

// The key and mouse fields share a union in INPUT, so the type decides which side is written; a
// type other than keyboard is filled in as a mouse record.
INPUT toSystemInput(const InputRecord& record) {
  INPUT input{};
  input.type = record.type;
  if (record.type == input::kInputKeyboard) {
    input.ki.wVk = record.vk;
    input.ki.wScan = record.scan;
    input.ki.dwFlags = record.flags;
    input.ki.time = record.time;
    input.ki.dwExtraInfo = record.extraInfo;
  } else {
    input.mi.dx = record.dx;
    input.mi.dy = record.dy;
    input.mi.mouseData = record.mouseData;
    input.mi.dwFlags = record.flags;
    input.mi.time = record.time;
    input.mi.dwExtraInfo = record.extraInfo;
  }
  return input;
}

SendInputCall systemSendInput(std::span<const InputRecord> records) {
  std::vector<INPUT> inputs;
  inputs.reserve(records.size());
  for (const InputRecord& record : records) inputs.push_back(toSystemInput(record));
  // SendInput can insert nothing without setting an error; cleared first, a code left by an
  // earlier call is not reported as its own.
  SetLastError(0);
  const UINT inserted =
      SendInput(static_cast<UINT>(inputs.size()), inputs.data(), static_cast<int>(sizeof(INPUT)));
  // The error is read only when nothing went in: 3 of 4 records inserted gives {3, 0}.
  return {inserted, inserted == 0 ? GetLastError() : 0};
}

std::uint32_t systemScanCode(std::uint32_t vk) {
  return MapVirtualKeyW(vk, MAPVK_VK_TO_VSC_EX);
}

WindowHandle systemForegroundWindow() {
  return toWindowHandle(GetForegroundWindow());
}

LayoutHandle systemForegroundLayout() {
  return reinterpret_cast<LayoutHandle>(GetKeyboardLayout(windowThreadId(GetForegroundWindow())));
}

std::vector<LayoutHandle> systemInstalledLayouts() {
  // With size 0 the call only counts the layouts; the second call fills the buffer.
  const int count = GetKeyboardLayoutList(0, nullptr);
  if (count <= 0) return {};
  std::vector<HKL> layouts(static_cast<std::size_t>(count));
  const int read = GetKeyboardLayoutList(count, layouts.data());
  std::vector<LayoutHandle> handles;
  // The list can change between the two calls, so the loop stops at what was copied and never
  // passes the buffer's end.
  for (int i = 0; i < read && i < count; ++i) {
    handles.push_back(reinterpret_cast<LayoutHandle>(layouts[static_cast<std::size_t>(i)]));
  }
  return handles;
}

void systemPostLanguageRequest(WindowHandle window, LayoutHandle layout) {
  // Posted, not sent: the window switches when it gets to the message.
  PostMessageW(toHwnd(window), WM_INPUTLANGCHANGEREQUEST, 0, static_cast<LPARAM>(layout));
}

VirtualScreen systemVirtualScreen() {
  return {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
          GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

std::uint32_t systemModifiersDown() {
  return modifiersDown(systemKeyboard().keyDown);
}

bool systemCapsLockOn() {
  // The low bit is the toggle; the high bit would tell whether the key is held.
  return (GetKeyState(VK_CAPITAL) & 1) != 0;
}

std::optional<TextSelection> systemFocusedSelection() {
  const HWND focused = focusedControl();
  if (focused == nullptr || !isClassicEditClass(realWindowClassName(focused))) {
    return std::nullopt;
  }
  // Both ends in the answer itself, so that nothing has to cross into the
  // other process; a control that does not answer at once tells nothing.
  DWORD_PTR answer = 0;
  if (SendMessageTimeoutW(focused, EM_GETSEL, 0, 0, SMTO_ABORTIFHUNG, 50, &answer) == 0) {
    return std::nullopt;
  }
  // EM_GETSEL packs the start into the low word and the end into the high one: 0x00070003 is 3 to
  // 7.
  const TextSelection selection{LOWORD(answer), HIWORD(answer)};
  // A bare caret, such as 5 to 5, counts as no selection.
  if (selection.end <= selection.start) return std::nullopt;
  return selection;
}

std::string systemErrorTextOf(std::uint32_t code) {
  return systemErrorText(code);
}

class SystemInput final : public InputSystem {
 public:
  SendInputCall sendInput(std::span<const InputRecord> records) override {
    return systemSendInput(records);
  }
  ScanCodeFn scanCode() override { return systemScanCode; }
  WindowHandle foregroundWindow() override { return systemForegroundWindow(); }
  LayoutHandle foregroundLayout() override { return systemForegroundLayout(); }
  std::vector<LayoutHandle> installedLayouts() override { return systemInstalledLayouts(); }
  void postLanguageRequest(WindowHandle window, LayoutHandle layout) override {
    systemPostLanguageRequest(window, layout);
  }
  VirtualScreen virtualScreen() override { return systemVirtualScreen(); }
  std::uint32_t modifiersDown() override { return systemModifiersDown(); }
  bool capsLockOn() override { return systemCapsLockOn(); }
  std::optional<TextSelection> focusedSelection() override { return systemFocusedSelection(); }
  std::string (*errorText())(std::uint32_t code) override { return systemErrorTextOf; }
};

std::atomic<std::shared_ptr<InputSystem>>& currentInputSystem() {
  // Built on first use, so callers do not depend on the order of static initialisation.
  static std::atomic<std::shared_ptr<InputSystem>> current{std::make_shared<SystemInput>()};
  return current;
}

std::mutex& replacementMu() {
  static std::mutex mu;
  return mu;
}

}  // namespace

std::shared_ptr<InputSystem> inputSystem() {
  return currentInputSystem().load();
}

// exclusive_ is declared before saved_, so the lock is held before the exchange. The mutex is not
// recursive: a thread must end one scope before opening another.
ScopedInputSystem::ScopedInputSystem(std::shared_ptr<InputSystem> replacement)
    : exclusive_(replacementMu()), saved_(currentInputSystem().exchange(std::move(replacement))) {}

ScopedInputSystem::~ScopedInputSystem() {
  // Runs before exclusive_ unlocks, so the next scope saves the restored pointer.
  currentInputSystem().store(std::move(saved_));
}

}  // namespace tavo::win
