#include "win/russian_layout_windows.h"

#include <windows.h>

#include <vector>

namespace tavo::win {

namespace {

HKL findRussianLayout() {
  const int count = GetKeyboardLayoutList(0, nullptr);
  if (count <= 0) return nullptr;
  std::vector<HKL> layouts(static_cast<std::size_t>(count));
  const int got = GetKeyboardLayoutList(count, layouts.data());
  for (int i = 0; i < got; ++i) {
    const auto language = static_cast<LANGID>(reinterpret_cast<UINT_PTR>(layouts[i]) & 0xFFFF);
    if (PRIMARYLANGID(language) == LANG_RUSSIAN) return layouts[i];
  }
  return nullptr;
}

// One character, or 0: a dead key or a key that types nothing or several.
char32_t typedCharacter(HKL layout, std::uint8_t virtualKey, bool shift) {
  BYTE state[256] = {};
  if (shift) state[VK_SHIFT] = 0x80;
  const UINT scanCode = MapVirtualKeyExW(virtualKey, MAPVK_VK_TO_VSC, layout);
  wchar_t out[4] = {};
  // Flag 4: leave the keyboard state and any pending dead key alone.
  constexpr UINT kKeepKeyboardState = 4;
  const int n = ToUnicodeEx(virtualKey, scanCode, state, out, 4, kKeepKeyboardState, layout);
  return n == 1 ? static_cast<char32_t>(out[0]) : 0;
}

}  // namespace

layout::ReadKey installedRussianLayoutReader() {
  const HKL layout = findRussianLayout();
  return [layout](std::uint8_t virtualKey) -> std::optional<layout::KeyCaps> {
    if (layout == nullptr) return std::nullopt;
    return layout::KeyCaps{typedCharacter(layout, virtualKey, false),
                           typedCharacter(layout, virtualKey, true)};
  };
}

}  // namespace tavo::win
