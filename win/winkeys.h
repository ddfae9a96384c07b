// Translation between Windows keyboard events (virtual-key code, scan code,
// extended bit) and the engine's key model (key position code, character,
// modifier masks), and back for re-posting keys. Everything here is table
// logic; the two questions only the system can answer (is Caps Lock on, what
// does this key type under the foreground window's layout) come in through
// KeyboardSystem, so the tables build and are tested without Windows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/key_event.h"

namespace tavo::win {

// Windows virtual-key codes the tables name (the values of winuser.h).
namespace vk {
inline constexpr std::uint32_t kBack = 0x08;
inline constexpr std::uint32_t kTab = 0x09;
inline constexpr std::uint32_t kReturn = 0x0D;
inline constexpr std::uint32_t kShift = 0x10;
inline constexpr std::uint32_t kControl = 0x11;
inline constexpr std::uint32_t kMenu = 0x12;
inline constexpr std::uint32_t kCapital = 0x14;
inline constexpr std::uint32_t kEscape = 0x1B;
inline constexpr std::uint32_t kSpace = 0x20;
inline constexpr std::uint32_t kPrior = 0x21;
inline constexpr std::uint32_t kNext = 0x22;
inline constexpr std::uint32_t kEnd = 0x23;
inline constexpr std::uint32_t kHome = 0x24;
inline constexpr std::uint32_t kLeft = 0x25;
inline constexpr std::uint32_t kUp = 0x26;
inline constexpr std::uint32_t kRight = 0x27;
inline constexpr std::uint32_t kDown = 0x28;
inline constexpr std::uint32_t kDelete = 0x2E;
inline constexpr std::uint32_t k0 = 0x30;
inline constexpr std::uint32_t kA = 0x41;
inline constexpr std::uint32_t kLeftWin = 0x5B;
inline constexpr std::uint32_t kRightWin = 0x5C;
inline constexpr std::uint32_t kF1 = 0x70;
inline constexpr std::uint32_t kF12 = 0x7B;
inline constexpr std::uint32_t kLeftShift = 0xA0;
inline constexpr std::uint32_t kRightShift = 0xA1;
inline constexpr std::uint32_t kLeftControl = 0xA2;
inline constexpr std::uint32_t kRightControl = 0xA3;
inline constexpr std::uint32_t kLeftMenu = 0xA4;
inline constexpr std::uint32_t kRightMenu = 0xA5;
}  // namespace vk

// A generic VK_SHIFT with this scan code is the right Shift key.
inline constexpr std::uint32_t kRightShiftScanCode = 0x36;
// The left-Ctrl event that Windows sends along with right Alt on layouts
// with AltGr carries this scan code.
inline constexpr std::uint32_t kAltGrControlScanCode = 0x21D;

// Bits of PhysicalMods, and so of the hook's published heldModifiers.
namespace physmod {
inline constexpr std::uint32_t kLeftShift = 0x01;
inline constexpr std::uint32_t kRightShift = 0x02;
inline constexpr std::uint32_t kLeftCtrl = 0x04;
inline constexpr std::uint32_t kRightCtrl = 0x08;
inline constexpr std::uint32_t kLeftAlt = 0x10;
inline constexpr std::uint32_t kRightAlt = 0x20;
inline constexpr std::uint32_t kLeftWin = 0x40;
inline constexpr std::uint32_t kRightWin = 0x80;
inline constexpr std::uint32_t kAnyShift = kLeftShift | kRightShift;
inline constexpr std::uint32_t kAnyCtrl = kLeftCtrl | kRightCtrl;
inline constexpr std::uint32_t kAnyAlt = kLeftAlt | kRightAlt;
inline constexpr std::uint32_t kAnyWin = kLeftWin | kRightWin;
}  // namespace physmod

// The side-specific code of a generic modifier: VK_SHIFT by its scan code,
// VK_CONTROL and VK_MENU by the extended bit; every other code unchanged.
std::uint32_t sideModVk(std::uint32_t vk, std::uint32_t scanCode, bool extended);

// Shift, Ctrl, Alt (generic and side-specific) and the two Windows keys.
bool isModVk(std::uint32_t vk);

// Which modifier keys are physically down, as far as the events seen so far
// tell. A key already held when the record starts is only seen when it is
// released.
struct ModState {
  bool leftShift = false;
  bool rightShift = false;
  bool leftCtrl = false;
  bool rightCtrl = false;
  bool leftAlt = false;
  bool rightAlt = false;
  bool leftWin = false;
  bool rightWin = false;

  // Updates the record from one modifier event. True means the event is
  // the left Ctrl that accompanies AltGr: nothing changed and the event is
  // to be ignored.
  bool apply(std::uint32_t vk, std::uint32_t scanCode, bool extended, bool down);
  // The eight keys as the physmod bit mask.
  std::uint32_t physicalMods() const;
  // The engine's masks of the held modifiers (kMaskShift, kMaskCtrl,
  // kMaskAlt, kMaskWin).
  KeyFlags flags() const;
  // Makes the record agree with the keys that are really down (physmod
  // bits): releases the hook never saw, because the secure desktop or an
  // elevated window had the keyboard, no longer count as held.
  void reconcile(std::uint32_t reallyDown);
};

// The physmod bits of the eight modifier keys that keyDown(vk) reports
// down, asked by their side-specific codes.
template <class KeyDown>
std::uint32_t modifiersDown(KeyDown&& keyDown) {
  struct Side {
    std::uint32_t vk;
    std::uint32_t bit;
  };
  constexpr Side kSides[] = {
      {vk::kLeftShift, physmod::kLeftShift},  {vk::kRightShift, physmod::kRightShift},
      {vk::kLeftControl, physmod::kLeftCtrl}, {vk::kRightControl, physmod::kRightCtrl},
      {vk::kLeftMenu, physmod::kLeftAlt},     {vk::kRightMenu, physmod::kRightAlt},
      {vk::kLeftWin, physmod::kLeftWin},      {vk::kRightWin, physmod::kRightWin},
  };
  std::uint32_t mask = 0;
  for (const Side& side : kSides) {
    if (keyDown(side.vk)) mask |= side.bit;
  }
  return mask;
}

// The engine's key code of a Windows key: the code of the same physical
// key position, or 0x1000 + (vk & 0xFFF), plus 0x2000 when extended, for keys the
// engine knows only by their character.
KeyCode vkToKeyCode(std::uint32_t vk, std::uint32_t scanCode, bool extended);

// The character of keys that type none of their own: DEL for Backspace,
// 0xF700 + key code for navigation and function keys; nothing for others.
std::optional<KeyChar> navCharForKeyCode(KeyCode k);

using KeyboardStateBytes = std::array<std::uint8_t, 256>;

// The keyboard state ToUnicodeEx is given: Shift as held, right Alt as
// Ctrl+Alt (AltGr), left Alt as Alt, Caps Lock toggled when on. Ctrl and the
// Windows keys are left out, so Ctrl+letter still yields the letter.
KeyboardStateBytes keyboardStateFor(const ModState& mods, bool capsLockOn);

// What only the system can tell. Plain function pointers: they are called
// inside the low-level hook for every key that types text.
struct KeyboardSystem {
  // Caps Lock is toggled on.
  bool (*capsLockOn)() = nullptr;
  // ToUnicodeEx with the layout of the foreground window's thread, leaving
  // the system's keyboard state alone; answers as ToUnicodeEx does (units
  // written, 0 for none, negative for a dead key).
  int (*toUnicode)(std::uint32_t vk, std::uint32_t scanCode, const KeyboardStateBytes& state,
                   std::span<char16_t, 4> out) = nullptr;
  // The key is down right now (GetAsyncKeyState), whatever events reached
  // the hook; null: the hook's own record is all there is.
  bool (*keyDown)(std::uint32_t vk) = nullptr;
};

// The character a key types under the foreground layout and the held
// modifiers: the first UTF-16 unit, or 0 for nothing or a dead key.
KeyChar vkToUnicode(std::uint32_t vk, std::uint32_t scanCode, const ModState& mods,
                    const KeyboardSystem& system);

// The character of a key-down event: navCharForKeyCode when it has one, else
// what the key types.
KeyChar navCharFromVk(std::uint32_t vk, std::uint32_t scanCode, KeyCode k, const ModState& mods,
                      const KeyboardSystem& system);

// GetKeyState, ToUnicodeEx and GetAsyncKeyState (Windows only,
// winkeys_windows.cpp).
const KeyboardSystem& systemKeyboard();

struct WindowsKey {
  std::uint32_t vk = 0;
  bool extended = false;
  friend bool operator==(const WindowsKey&, const WindowsKey&) = default;
};

// The Windows key of an engine key code, for re-posting it; nothing for a
// code without one.
std::optional<WindowsKey> keyCodeToVk(KeyCode k);

}  // namespace tavo::win
