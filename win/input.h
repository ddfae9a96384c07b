// The input records the program sends with SendInput, and the choices made
// before sending them, as plain data: which keys re-post a held-back key,
// where a captured click is replayed, which keyboard layout a language
// switch asks for. The Windows side (replacer_windows) turns the records
// into the system's INPUT structures in one SendInput call per batch.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "engine/key_event.h"

namespace tavo::win {

// Record types and flags (the values of winuser.h's INPUT_*, KEYEVENTF_*
// and MOUSEEVENTF_*).
namespace input {
inline constexpr std::uint32_t kInputMouse = 0;
inline constexpr std::uint32_t kInputKeyboard = 1;
inline constexpr std::uint32_t kKeyExtended = 0x1;
inline constexpr std::uint32_t kKeyUp = 0x2;
inline constexpr std::uint32_t kKeyUnicode = 0x4;
inline constexpr std::uint32_t kKeyScanCode = 0x8;
inline constexpr std::uint32_t kMouseMove = 0x0001;
inline constexpr std::uint32_t kMouseLeftDown = 0x0002;
inline constexpr std::uint32_t kMouseLeftUp = 0x0004;
inline constexpr std::uint32_t kMouseRightDown = 0x0008;
inline constexpr std::uint32_t kMouseRightUp = 0x0010;
inline constexpr std::uint32_t kMouseMiddleDown = 0x0020;
inline constexpr std::uint32_t kMouseMiddleUp = 0x0040;
inline constexpr std::uint32_t kMouseXbuttonDown = 0x0080;
inline constexpr std::uint32_t kMouseXbuttonUp = 0x0100;
inline constexpr std::uint32_t kMouseWheel = 0x0800;
inline constexpr std::uint32_t kMouseVirtualDesk = 0x4000;
inline constexpr std::uint32_t kMouseAbsolute = 0x8000;
}  // namespace input

// One INPUT record: a KEYBDINPUT (type 1: vk, scan, flags) or a MOUSEINPUT
// (type 0: dx, dy, mouseData, flags). Fields of the other kind stay 0.
struct InputRecord {
  std::uint32_t type = input::kInputKeyboard;
  std::uint16_t vk = 0;
  std::uint16_t scan = 0;
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  std::uint32_t mouseData = 0;
  std::uint32_t flags = 0;
  std::uint32_t time = 0;
  std::uintptr_t extraInfo = 0;
  friend bool operator==(const InputRecord&, const InputRecord&) = default;
};

using InputBatch = std::vector<InputRecord>;

// MapVirtualKeyW(vk, MAPVK_VK_TO_VSC_EX): the scan code, with 0xE0 in
// bits 8 to 15 for extended keys; 0 when the key has none.
using ScanCodeFn = std::uint32_t (*)(std::uint32_t vk);

// One key press or release as a virtual key with its scan code.
InputRecord keyInput(std::uint32_t vk, bool extended, bool up, ScanCodeFn scanCodeOf);

// Appends the records that type one code point as Unicode input: each
// UTF-16 unit down then up; a surrogate pair above U+FFFF; U+FFFD twice for
// a value beyond U+10FFFF.
void unicodeInputs(char32_t c, InputBatch& out);

// Appends one press or release per set bit of a held-modifier mask, in the
// order left Shift, right Shift, left Ctrl, right Ctrl, left Alt, right
// Alt, left Windows key, right Windows key.
void modifierInputs(std::uint32_t mask, bool up, InputBatch& out, ScanCodeFn scanCodeOf);

// replaceText's one batch: the held modifiers released, count Backspace
// presses, the text as Unicode input (an invalid UTF-8 byte as U+FFFD).
InputBatch replaceTextInputs(std::int64_t count, std::string_view text, std::uint32_t heldMods,
                             ScanCodeFn scanCodeOf);

// Control characters, DEL and the navigation and function keys' characters
// type no text: such keys are re-posted as keys.
bool keyProducesText(KeyChar c);

// The modifiers to press around a re-posted key that the user is no longer
// holding: left Shift, left Ctrl, left Alt, left Windows key, as the masks
// ask. A chord whose modifier was let go while its key was held back is
// replayed whole (Win+E opens Explorer, not an "e" in the window).
std::uint32_t replayModifiers(KeyFlags flags, std::uint32_t heldMods);

// The modifiers down now that the key was typed without: they are let go
// around the re-posted key and pressed again after it, so that an Enter
// typed alone does not arrive as Ctrl+Enter. heldMods must be the keys
// really down, since they go down again.
std::uint32_t liftedModifiers(KeyFlags flags, std::uint32_t heldMods);

// How a held-back key is re-posted: as keys (the records), as text (the
// character, typed like sendChar), or not at all (a key code without a
// Windows key).
struct KeyReplay {
  enum class Kind { nothing, keys, text };
  Kind kind = Kind::nothing;
  InputBatch records;
  KeyChar text = 0;
};
KeyReplay postKeyInputs(KeyCode k, KeyChar c, KeyFlags flags, std::uint32_t heldMods,
                        ScanCodeFn scanCodeOf);

// An unassigned virtual key: pressed while Alt or a Windows key is down,
// it makes their coming release no tap that opens a menu.
inline constexpr std::uint32_t kMaskingVk = 0xE8;

// The release of an Alt or Windows key whose chord key was held back, in
// place of the one swallowed: the masking key first, so that the system
// takes it for no lone tap (the Start menu, the menu bar).
InputBatch maskedReleaseInputs(std::uint32_t modifierVk, ScanCodeFn scanCodeOf);

struct MousePoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const MousePoint&, const MousePoint&) = default;
};

// A screen point as SendInput's absolute coordinates (0 to 65535) over the
// virtual desktop, clamped to it.
MousePoint normalizeMousePoint(std::int32_t x, std::int32_t y, std::int32_t left, std::int32_t top,
                               std::int32_t width, std::int32_t height);

// The record that replays a captured mouse event of the engine's type at
// the (normalised) point where it was captured.
InputRecord mouseReplayInput(std::int64_t eventType, std::uint32_t capturedMessage,
                             std::uint32_t capturedMouseData, MousePoint at);

// Keyboard layout handles and their language identifiers (low 16 bits).
using LayoutHandle = std::uintptr_t;
inline constexpr std::uint16_t kLangRussian = 0x0419;
inline constexpr std::uint16_t kLangEnglishUs = 0x0409;
std::uint16_t layoutLanguage(LayoutHandle layout);

// The layout a switch away from the current one asks for: to English, the
// first US English layout, else the first that is not Russian; to Russian,
// the first Russian layout.
std::optional<LayoutHandle> chooseNextHkl(bool currentIsRussian,
                                          std::span<const LayoutHandle> installed);

// switchLang's decision: nothing when the current layout already has the
// requested language or no layout fits.
std::optional<LayoutHandle> switchLangTarget(LayoutHandle current, bool toRussian,
                                             std::span<const LayoutHandle> installed);

// What a SendInput call's answer means for a batch of count records.
struct SendResult {
  std::int32_t sent = 0;
  Error error;
};
SendResult sendInputsResult(std::size_t count, std::uint32_t inserted, std::uint32_t lastError,
                            std::string (*errorText)(std::uint32_t code));

}  // namespace tavo::win
