/*
 * Fills the InputSystem table with real Windows calls and keeps the table in force behind an
 * atomic shared pointer. Callers take the whole table through inputSystem() and work with that
 * one. ScopedInputSystem swaps in another table and puts the earlier one back when it ends, with a
 * mutex that admits one replacement at a time. The system functions translate between the portable
 * records and handles and the Windows types, and report failure as an empty or zero result.
 */
#include "win/winapi_windows.h"

#include <atomic>

#include <windows.h>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "base/wide_text_windows.h"
#include "win/secret_field.h"
#include "win/winkeys.h"

namespace tavo::win {

namespace {

// SendInput is given this size; the records are built for it.
static_assert(sizeof(INPUT) == 40, "INPUT as SendInput expects it on 64-bit Windows");

// INPUT holds a union, so only the member that matches the type is filled; records of a type other
// than keyboard are taken as mouse input.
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
  // Cleared first, so that an error left by an earlier call is not reported as the reason for this
  // one.
  SetLastError(0);
  const UINT inserted =
      SendInput(static_cast<UINT>(inputs.size()), inputs.data(), static_cast<int>(sizeof(INPUT)));
  return {inserted, inserted == 0 ? GetLastError() : 0};
}

std::uint32_t systemScanCode(std::uint32_t vk) {
  // The EX mapping keeps the prefix of extended keys in the high byte: right Ctrl (0xA3) gives
  // 0xE01D, left Ctrl 0x1D.
  return MapVirtualKeyW(vk, MAPVK_VK_TO_VSC_EX);
}

WindowHandle systemForegroundWindow() {
  return reinterpret_cast<WindowHandle>(GetForegroundWindow());
}

LayoutHandle systemForegroundLayout() {
  // With no foreground window the thread id is 0, and GetKeyboardLayout(0) answers for the calling
  // thread.
  return reinterpret_cast<LayoutHandle>(
      GetKeyboardLayout(GetWindowThreadProcessId(GetForegroundWindow(), nullptr)));
}

std::vector<LayoutHandle> systemInstalledLayouts() {
  const int count = GetKeyboardLayoutList(0, nullptr);
  if (count <= 0) return {};
  std::vector<HKL> layouts(static_cast<std::size_t>(count));
  const int read = GetKeyboardLayoutList(count, layouts.data());
  std::vector<LayoutHandle> handles;
  // The list can change between the two calls, so the loop is held to both the count returned and
  // the room allocated.
  for (int i = 0; i < read && i < count; ++i) {
    handles.push_back(reinterpret_cast<LayoutHandle>(layouts[static_cast<std::size_t>(i)]));
  }
  return handles;
}

void systemPostLanguageRequest(WindowHandle window, LayoutHandle layout) {
  // Posted, not sent: the window switches when it gets to the message.
  PostMessageW(reinterpret_cast<HWND>(window), WM_INPUTLANGCHANGEREQUEST, 0,
               static_cast<LPARAM>(layout));
}

VirtualScreen systemVirtualScreen() {
  return {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
          GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

std::uint32_t systemModifiersDown() {
  return modifiersDown(systemKeyboard().keyDown);
}

bool systemCapsLockOn() {
  // The low bit is the toggle state; the high bit would only tell whether the key is pressed.
  return (GetKeyState(VK_CAPITAL) & 1) != 0;
}

// Goes from the foreground window to its thread's focused control, and asks only when the
// control's real class is a classic edit control, since EM_GETSEL means nothing certain to other
// windows.
std::optional<TextSelection> systemFocusedSelection() {
  const HWND front = GetForegroundWindow();
  if (front == nullptr) return std::nullopt;
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(front, nullptr), &info) ||
      info.hwndFocus == nullptr) {
    return std::nullopt;
  }
  std::array<wchar_t, 64> className{};
  const UINT length =
      RealGetWindowClassW(info.hwndFocus, className.data(), static_cast<UINT>(className.size()));
  if (length == 0 || !isClassicEditClass(fromWide(std::wstring_view(className.data(), length)))) {
    return std::nullopt;
  }
  // Both ends in the answer itself, so that nothing has to cross into the
  // other process; a control that does not answer at once tells nothing.
  DWORD_PTR answer = 0;
  // Waits at most 50 milliseconds, so a slow program cannot hold up the caller for long.
  if (SendMessageTimeoutW(info.hwndFocus, EM_GETSEL, 0, 0, SMTO_ABORTIFHUNG, 50, &answer) == 0) {
    return std::nullopt;
  }
  // The low word is the start and the high word the end: 0x00050002 selects characters 2 to 5. For
  // positions beyond 65535 the control answers -1, which makes both words 65535 and is dropped
  // below as empty.
  const TextSelection selection{LOWORD(answer), HIWORD(answer)};
  if (selection.end <= selection.start) return std::nullopt;
  return selection;
}

std::string systemErrorTextOf(std::uint32_t code) {
  return systemErrorText(code);
}

}  // namespace

InputSystem realInputSystem() {
  InputSystem system;
  system.sendInput = systemSendInput;
  system.scanCode = systemScanCode;
  system.foregroundWindow = systemForegroundWindow;
  system.foregroundLayout = systemForegroundLayout;
  system.installedLayouts = systemInstalledLayouts;
  system.postLanguageRequest = systemPostLanguageRequest;
  system.virtualScreen = systemVirtualScreen;
  system.modifiersDown = systemModifiersDown;
  system.capsLockOn = systemCapsLockOn;
  system.focusedSelection = systemFocusedSelection;
  system.errorText = systemErrorTextOf;
  return system;
}

namespace {

// Built on first use, so it is ready even for a caller that runs during static initialization.
std::atomic<std::shared_ptr<const InputSystem>>& currentInputSystem() {
  static std::atomic<std::shared_ptr<const InputSystem>> current{
      std::make_shared<const InputSystem>(realInputSystem())};
  return current;
}

std::mutex& replacementMu() {
  static std::mutex mu;
  return mu;
}

}  // namespace

std::shared_ptr<const InputSystem> inputSystem() {
  return currentInputSystem().load();
}

// exclusive_ is declared before saved_, so the mutex is held before the table is exchanged. A
// thread must not nest two of these, as the second would wait for a mutex the thread already
// holds.
ScopedInputSystem::ScopedInputSystem(InputSystem replacement)
    : exclusive_(replacementMu()),
      saved_(currentInputSystem().exchange(
          std::make_shared<const InputSystem>(std::move(replacement)))) {}

ScopedInputSystem::~ScopedInputSystem() {
  // Runs before the members are destroyed, so the old table is back before the next waiting scope
  // can take the mutex.
  currentInputSystem().store(std::move(saved_));
}

}  // namespace tavo::win
