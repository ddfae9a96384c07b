/*
 * Translates between Windows virtual keys and the engine's key codes, and tracks which modifier
 * keys are down. Incoming keys first pass through sideModVk, which settles left or right;
 * ModState::apply then records modifiers, and vkToKeyCode looks the key up. keyCodeToVk goes the
 * other way for keys that are posted again, so both directions read the same tables. For text,
 * navCharFromVk tries the navigation keys first and then asks the layout through vkToUnicode, with
 * a keyboard state built from ModState.
 */
#include "win/winkeys.h"

#include <algorithm>

namespace tavo::win {

namespace {

// The engine's codes of the letter keys A to Z and the digit keys 0 to 9, and of
// F1 to F12, in Windows key order.
constexpr std::array<KeyCode, 26> kVkToKeyCodeLetters{
    0, 11, 8, 2, 14, 3, 5, 4, 34, 38, 40, 37, 46, 45, 31, 35, 12, 15, 1, 17, 32, 9, 13, 7, 16, 6};
constexpr std::array<KeyCode, 10> kVkToKeyCodeDigits{29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
constexpr std::array<KeyCode, 12> kFunctionKeyCodes{122, 120, 99,  118, 96,  97,
                                                    98,  100, 101, 109, 103, 111};

// The extended flag serves only keyCodeToVk. vkToKeyCode ignores it here, so Home from the keypad
// and the separate Home key share one code, and both are posted again as extended.
struct FixedKey {
  std::uint32_t vk;
  KeyCode code;
  bool extended;  // when re-posted
};

// The keys with a code of their own, after sideModVk. VK_RETURN is the
// main Enter here; its extended form is the keypad Enter.
constexpr std::array<FixedKey, 23> kFixedKeys{{
    {vk::kBack, keycode::kBackspace, false},
    {vk::kTab, keycode::kTab, false},
    {vk::kReturn, keycode::kReturn, false},
    {vk::kCapital, keycode::kCapsLock, false},
    {vk::kEscape, keycode::kEscape, false},
    {vk::kSpace, 49, false},
    {vk::kPrior, keycode::kPageUp, true},
    {vk::kNext, keycode::kPageDown, true},
    {vk::kEnd, keycode::kEnd, true},
    {vk::kHome, keycode::kHome, true},
    {vk::kLeft, keycode::kLeftArrow, true},
    {vk::kUp, keycode::kUpArrow, true},
    {vk::kRight, keycode::kRightArrow, true},
    {vk::kDown, keycode::kDownArrow, true},
    {vk::kDelete, keycode::kForwardDelete, true},
    {vk::kLeftWin, keycode::kWin, true},
    {vk::kRightWin, keycode::kRightWin, true},
    {vk::kLeftShift, keycode::kShift, false},
    {vk::kRightShift, keycode::kRightShift, false},
    {vk::kLeftControl, keycode::kCtrl, false},
    {vk::kRightControl, keycode::kRightCtrl, true},
    {vk::kLeftMenu, keycode::kAlt, false},
    {vk::kRightMenu, keycode::kRightAlt, true},
}};

// Keys missing from the tables carry their virtual key in the low 12 bits above this base, so that
// they survive the way to the engine and back.
constexpr KeyCode kUnknownKeyBase = 0x1000;
constexpr KeyCode kUnknownKeyExtended = 0x2000;
constexpr std::uint8_t kKeyDown = 0x80;
constexpr std::uint8_t kToggled = 0x01;

// The inverse of a table whose values are distinct key codes below 128:
// index = key code, value = table index + 1 (0 = none).
template <std::size_t N>
constexpr std::array<std::uint8_t, 128> reverseU32U16(const std::array<KeyCode, N>& forward) {
  // The + 1 keeps zero free for "none", which matters because A itself has code 0: inverse[0] is
  // 1. The tables below are built at compile time, so a code of 128 or more stops the build, but a
  // duplicate would silently replace the earlier entry.
  std::array<std::uint8_t, 128> inverse{};
  for (std::size_t i = 0; i < N; ++i) inverse[forward[i]] = static_cast<std::uint8_t>(i + 1);
  return inverse;
}

constexpr std::array<std::uint8_t, 128> kKeyCodeToVkLetters = reverseU32U16(kVkToKeyCodeLetters);
constexpr std::array<std::uint8_t, 128> kKeyCodeToVkDigits = reverseU32U16(kVkToKeyCodeDigits);

bool isNavigationCode(KeyCode k) {
  return isNavigationKey(k) || std::find(kFunctionKeyCodes.begin(), kFunctionKeyCodes.end(), k) !=
                                   kFunctionKeyCodes.end();
}

}  // namespace

// Right Shift does not come with the extended flag, so Shift is told apart by scan code and Ctrl
// and Alt by the flag. Virtual keys that already name a side pass through unchanged.
std::uint32_t sideModVk(std::uint32_t vk, std::uint32_t scanCode, bool extended) {
  switch (vk) {
    case vk::kShift:
      return scanCode == kRightShiftScanCode ? vk::kRightShift : vk::kLeftShift;
    case vk::kControl:
      return extended ? vk::kRightControl : vk::kLeftControl;
    case vk::kMenu:
      return extended ? vk::kRightMenu : vk::kLeftMenu;
    default:
      return vk;
  }
}

// Accepts the generic codes as well as the sided ones, so it can be asked before or after
// sideModVk.
bool isModVk(std::uint32_t vk) {
  return (vk >= vk::kShift && vk <= vk::kMenu) || vk == vk::kLeftWin || vk == vk::kRightWin ||
         (vk >= vk::kLeftShift && vk <= vk::kRightMenu);
}

bool ModState::apply(std::uint32_t vk, std::uint32_t scanCode, bool extended, bool down) {
  const std::uint32_t side = sideModVk(vk, scanCode, extended);
  // The left Ctrl that Windows adds to AltGr has a scan code of its own. Recording it would make
  // AltGr look like a Ctrl shortcut, so the state stays as it is and true tells the caller about
  // it, on press and release alike.
  if (side == vk::kLeftControl && scanCode == kAltGrControlScanCode) return true;
  switch (side) {
    case vk::kLeftShift:
      leftShift = down;
      break;
    case vk::kRightShift:
      rightShift = down;
      break;
    case vk::kLeftControl:
      leftCtrl = down;
      break;
    case vk::kRightControl:
      rightCtrl = down;
      break;
    case vk::kLeftMenu:
      leftAlt = down;
      break;
    case vk::kRightMenu:
      rightAlt = down;
      break;
    case vk::kLeftWin:
      leftWin = down;
      break;
    case vk::kRightWin:
      rightWin = down;
      break;
    default:
      break;
  }
  return false;
}

std::uint32_t ModState::physicalMods() const {
  std::uint32_t mask = 0;
  if (leftShift) mask |= physmod::kLeftShift;
  if (rightShift) mask |= physmod::kRightShift;
  if (leftCtrl) mask |= physmod::kLeftCtrl;
  if (rightCtrl) mask |= physmod::kRightCtrl;
  if (leftAlt) mask |= physmod::kLeftAlt;
  if (rightAlt) mask |= physmod::kRightAlt;
  if (leftWin) mask |= physmod::kLeftWin;
  if (rightWin) mask |= physmod::kRightWin;
  return mask;
}

// Merges left and right into one flag per modifier; physicalMods keeps the sides apart.
KeyFlags ModState::flags() const {
  KeyFlags flags = 0;
  if (leftCtrl || rightCtrl) flags |= kMaskCtrl;
  if (leftWin || rightWin) flags |= kMaskWin;
  if (leftAlt || rightAlt) flags |= kMaskAlt;
  if (leftShift || rightShift) flags |= kMaskShift;
  return flags;
}

// Overwrites the eight fields, setting as well as clearing, so a release that was never seen
// cannot leave a modifier stuck. It reads the same bits that physicalMods writes.
void ModState::reconcile(std::uint32_t reallyDown) {
  leftShift = (reallyDown & physmod::kLeftShift) != 0;
  rightShift = (reallyDown & physmod::kRightShift) != 0;
  leftCtrl = (reallyDown & physmod::kLeftCtrl) != 0;
  rightCtrl = (reallyDown & physmod::kRightCtrl) != 0;
  leftAlt = (reallyDown & physmod::kLeftAlt) != 0;
  rightAlt = (reallyDown & physmod::kRightAlt) != 0;
  leftWin = (reallyDown & physmod::kLeftWin) != 0;
  rightWin = (reallyDown & physmod::kRightWin) != 0;
}

KeyCode vkToKeyCode(std::uint32_t vk, std::uint32_t scanCode, bool extended) {
  const std::uint32_t side = sideModVk(vk, scanCode, extended);
  // Must come before the table, which would give the main Enter's code to the keypad's key too.
  if (side == vk::kReturn && extended) return keycode::kKeypadEnter;
  for (const FixedKey& key : kFixedKeys) {
    if (key.vk == side) return key.code;
  }
  // The tables follow virtual-key order, so the distance from the first key is the index: F3 is 2
  // past F1 and gets 99.
  if (vk >= vk::kF1 && vk <= vk::kF12) return kFunctionKeyCodes[vk - vk::kF1];
  if (vk >= vk::kA && vk < vk::kA + kVkToKeyCodeLetters.size())
    return kVkToKeyCodeLetters[vk - vk::kA];
  if (vk >= vk::k0 && vk < vk::k0 + kVkToKeyCodeDigits.size())
    return kVkToKeyCodeDigits[vk - vk::k0];
  // For example 0xAD becomes 0x10AD, or 0x30AD when extended.
  const auto code = static_cast<KeyCode>(kUnknownKeyBase + (vk & 0xFFF));
  return extended ? static_cast<KeyCode>(code + kUnknownKeyExtended) : code;
}

std::optional<KeyChar> navCharForKeyCode(KeyCode k) {
  if (k == keycode::kBackspace) return keychar::kDelete;
  // The code is added to the base, so different navigation keys give different characters.
  if (isNavigationCode(k)) return keychar::kFunctionKeyFirst + k;
  return std::nullopt;
}

// Ctrl on its own and the Win keys are left out, so that Ctrl+C still yields the letter and not a
// control character.
KeyboardStateBytes keyboardStateFor(const ModState& mods, bool capsLockOn) {
  KeyboardStateBytes state{};
  if (mods.leftShift || mods.rightShift) state[vk::kShift] = kKeyDown;
  if (mods.leftShift) state[vk::kLeftShift] = kKeyDown;
  if (mods.rightShift) state[vk::kRightShift] = kKeyDown;
  // The right Alt is presented as Ctrl and Alt together, the state in which layouts give their
  // AltGr characters.
  if (mods.rightAlt) {
    state[vk::kControl] = kKeyDown;
    state[vk::kMenu] = kKeyDown;
    state[vk::kRightMenu] = kKeyDown;
  } else if (mods.leftAlt) {
    state[vk::kMenu] = kKeyDown;
    state[vk::kLeftMenu] = kKeyDown;
  }
  if (capsLockOn) state[vk::kCapital] = kToggled;
  return state;
}

KeyChar vkToUnicode(std::uint32_t vk, std::uint32_t scanCode, const ModState& mods,
                    const KeyboardSystem& system) {
  if (system.toUnicode == nullptr) return 0;
  const bool caps = system.capsLockOn != nullptr && system.capsLockOn();
  const KeyboardStateBytes state = keyboardStateFor(mods, caps);
  std::array<char16_t, 4> buffer{};
  const int written = system.toUnicode(vk, scanCode, state, buffer);
  // Zero or a negative count, as for a key without a character or a dead key, becomes 0. Of a
  // longer result only the first UTF-16 unit is returned.
  if (written < 1) return 0;
  return static_cast<KeyChar>(buffer[0]);
}

KeyChar navCharFromVk(std::uint32_t vk, std::uint32_t scanCode, KeyCode k, const ModState& mods,
                      const KeyboardSystem& system) {
  // Asked first, because Backspace and the arrows need the engine's own characters, whatever the
  // layout would answer.
  if (const std::optional<KeyChar> nav = navCharForKeyCode(k)) return *nav;
  return vkToUnicode(vk, scanCode, mods, system);
}

// Undoes vkToKeyCode; a code that fits no table and lacks the unknown-key bit gives nothing.
std::optional<WindowsKey> keyCodeToVk(KeyCode k) {
  if (k == keycode::kKeypadEnter) return WindowsKey{vk::kReturn, true};
  for (const FixedKey& key : kFixedKeys) {
    if (key.code == k) return WindowsKey{key.vk, key.extended};
  }
  const auto fKey = std::find(kFunctionKeyCodes.begin(), kFunctionKeyCodes.end(), k);
  if (fKey != kFunctionKeyCodes.end()) {
    return WindowsKey{vk::kF1 + static_cast<std::uint32_t>(fKey - kFunctionKeyCodes.begin()),
                      false};
  }
  if (k < kKeyCodeToVkLetters.size() && kKeyCodeToVkLetters[k] != 0) {
    // Takes back the 1 added by the inverse table: code 11 holds 2, and A + 2 - 1 is B.
    return WindowsKey{vk::kA + kKeyCodeToVkLetters[k] - 1u, false};
  }
  if (k < kKeyCodeToVkDigits.size() && kKeyCodeToVkDigits[k] != 0) {
    return WindowsKey{vk::k0 + kKeyCodeToVkDigits[k] - 1u, false};
  }
  // Unpacks what vkToKeyCode packed: 0x30AD gives virtual key 0xAD with the extended flag set.
  if ((k & kUnknownKeyBase) != 0) {
    return WindowsKey{static_cast<std::uint32_t>(k & 0xFFF), (k & kUnknownKeyExtended) != 0};
  }
  return std::nullopt;
}

}  // namespace tavo::win
