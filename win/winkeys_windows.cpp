// The system side of key translation: the Caps Lock state, ToUnicodeEx
// with the foreground window's layout, and which keys are really down.
#include <windows.h>

#include "win/window_facts_windows.h"
#include "win/winkeys.h"

namespace tavo::win {

namespace {

bool systemCapsLockOn() {
  return (GetKeyState(VK_CAPITAL) & 0x0001) != 0;
}

int systemToUnicode(std::uint32_t vk, std::uint32_t scanCode, const KeyboardStateBytes& state,
                    std::span<char16_t, 4> out) {
  const HKL layout = GetKeyboardLayout(windowThreadId(GetForegroundWindow()));
  // Flag 4: leave the keyboard state (and a pending dead key) alone, so the
  // application still sees the key as the user typed it.
  constexpr UINT kKeepKeyboardState = 4;
  return ToUnicodeEx(vk, scanCode, state.data(), reinterpret_cast<LPWSTR>(out.data()),
                     static_cast<int>(out.size()), kKeepKeyboardState, layout);
}

bool systemKeyDown(std::uint32_t vk) {
  return (static_cast<std::uint16_t>(GetAsyncKeyState(static_cast<int>(vk))) & 0x8000U) != 0;
}

constexpr KeyboardSystem kSystemKeyboard{systemCapsLockOn, systemToUnicode, systemKeyDown};

}  // namespace

const KeyboardSystem& systemKeyboard() {
  return kSystemKeyboard;
}

}  // namespace tavo::win
