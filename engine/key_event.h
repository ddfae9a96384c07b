// The engine's own input model: one fixed code per key position of the US
// ANSI keyboard (whatever layout is active), the character the key typed,
// and four modifier masks. The Windows layer translates every Windows
// keyboard event into this model and back, so the engine's logic runs
// without Windows and stored key codes never depend on the layout.
#pragma once

#include <cstdint>

namespace tavo {

inline namespace engine {

using KeyCode = std::uint16_t;
using KeyChar = std::int32_t;  // Unicode code point; 0 = none
using KeyFlags = std::uint64_t;

inline constexpr KeyFlags kMaskShift = 0x20000;
inline constexpr KeyFlags kMaskWin = 0x40000;  // the Windows key
inline constexpr KeyFlags kMaskAlt = 0x80000;
inline constexpr KeyFlags kMaskCtrl = 0x100000;

// One key-down (or modifier) event as the hook hands it over.
struct KeyEvent {
  KeyCode key = 0;
  KeyChar ch = 0;
  KeyFlags flags = 0;
};

namespace keycode {
inline constexpr KeyCode kZ = 6;
inline constexpr KeyCode kX = 7;
inline constexpr KeyCode kReturn = 36;
inline constexpr KeyCode kTab = 48;
inline constexpr KeyCode kBackspace = 51;
inline constexpr KeyCode kEscape = 53;
inline constexpr KeyCode kRightWin = 54;
inline constexpr KeyCode kWin = 55;
inline constexpr KeyCode kShift = 56;
inline constexpr KeyCode kCapsLock = 57;
inline constexpr KeyCode kAlt = 58;
inline constexpr KeyCode kCtrl = 59;
inline constexpr KeyCode kRightShift = 60;
inline constexpr KeyCode kRightAlt = 61;
inline constexpr KeyCode kRightCtrl = 62;
inline constexpr KeyCode kFn = 63;
inline constexpr KeyCode kKeypadEnter = 76;
inline constexpr KeyCode kHome = 115;
inline constexpr KeyCode kPageUp = 116;
inline constexpr KeyCode kForwardDelete = 117;
inline constexpr KeyCode kEnd = 119;
inline constexpr KeyCode kPageDown = 121;
inline constexpr KeyCode kLeftArrow = 123;
inline constexpr KeyCode kRightArrow = 124;
inline constexpr KeyCode kDownArrow = 125;
inline constexpr KeyCode kUpArrow = 126;
}  // namespace keycode

// Characters the key translation gives to keys that type no text.
namespace keychar {
inline constexpr KeyChar kTab = 9;
inline constexpr KeyChar kLineFeed = 10;
inline constexpr KeyChar kReturn = 13;
inline constexpr KeyChar kEscape = 27;
inline constexpr KeyChar kDelete = 127;  // what Backspace types
// Navigation and function keys: 0xF700 plus the key code.
inline constexpr KeyChar kFunctionKeyFirst = 0xF700;
inline constexpr KeyChar kFunctionKeyLast = 0xF8FF;
}  // namespace keychar

// The navigation keys: the caret moves, or text after it goes.
constexpr bool isNavigationKey(KeyCode k) {
  switch (k) {
    case keycode::kHome:
    case keycode::kPageUp:
    case keycode::kForwardDelete:
    case keycode::kEnd:
    case keycode::kPageDown:
    case keycode::kLeftArrow:
    case keycode::kRightArrow:
    case keycode::kDownArrow:
    case keycode::kUpArrow:
      return true;
    default:
      return false;
  }
}

// Characters that end the typing context whatever key typed them: Tab,
// Escape, and the navigation and function keys.
constexpr bool isContextEndingChar(KeyChar c) {
  return (c >= keychar::kFunctionKeyFirst && c <= keychar::kFunctionKeyLast) ||
         c == keychar::kTab || c == keychar::kEscape;
}

// Control characters, which end the typing context; 8, line feed and
// return are not among them. DEL is, unless the Backspace key typed it.
constexpr bool isControlChar(KeyChar c) {
  if (c == 0 || c == 8 || c == keychar::kLineFeed || c == keychar::kReturn) return false;
  return c < 32 || c == keychar::kDelete;
}

// Characters that end the word as Enter does.
constexpr bool isEnterChar(KeyChar c) {
  return c == keychar::kReturn || c == keychar::kLineFeed;
}

// Modifier keys are never held back and never marked as held down.
constexpr bool isModifierKeycode(KeyCode k) {
  return k >= 54 && k <= 63;
}

constexpr bool isShiftKey(KeyCode k) {
  return k == keycode::kShift || k == keycode::kRightShift;
}

// Mouse event types, as the mouse hook reports them.
namespace mouse {
inline constexpr std::int64_t kLeftDown = 1;
inline constexpr std::int64_t kLeftUp = 2;
inline constexpr std::int64_t kRightDown = 3;
inline constexpr std::int64_t kRightUp = 4;
inline constexpr std::int64_t kWheel = 22;
inline constexpr std::int64_t kOtherDown = 25;  // middle or extra button
inline constexpr std::int64_t kOtherUp = 26;
}  // namespace mouse

constexpr bool isMouseDownEvent(std::int64_t type) {
  return type == mouse::kLeftDown || type == mouse::kRightDown || type == mouse::kOtherDown;
}

}  // namespace engine
}  // namespace tavo
