/*
 * Builds the keyboard and mouse records that replay held-back events and replace typed text, and
 * picks the keyboard layout to switch to. The functions keep no state and send nothing themselves:
 * held modifiers come in as a bit mask, scan codes through a function pointer, and the records go
 * back to the caller. Key and mouse records alike carry kOwnInputMarker as their extra info. Order
 * inside a batch matters: modifiers that would change a key's meaning go up before it and, in a
 * replay, down again after it.
 */
#include "win/input.h"

#include <algorithm>
#include <array>

#include "unicode/utf8.h"
#include "win/hook.h"
#include "win/winkeys.h"

namespace tavo::win {

namespace {

struct ModifierKey {
  std::uint32_t bit;
  std::uint32_t vk;
  // Set here as well as derived in keyInput, so right Ctrl, right Alt and the Windows keys stay
  // extended even when no scan code lookup is given.
  bool extended;
};

// Held-modifier bits as keys, in the order they are pressed and released.
constexpr std::array<ModifierKey, 8> kModifierKeys{{
    {physmod::kLeftShift, vk::kLeftShift, false},
    {physmod::kRightShift, vk::kRightShift, false},
    {physmod::kLeftCtrl, vk::kLeftControl, false},
    {physmod::kRightCtrl, vk::kRightControl, true},
    {physmod::kLeftAlt, vk::kLeftMenu, false},
    {physmod::kRightAlt, vk::kRightMenu, true},
    {physmod::kLeftWin, vk::kLeftWin, true},
    {physmod::kRightWin, vk::kRightWin, true},
}};

constexpr std::uint32_t kExtendedScanPrefix = 0xE0;
constexpr char16_t kReplacementChar = 0xFFFD;
// Shift is left out: a shifted character is still text, while any of these three makes the key a
// shortcut.
constexpr KeyFlags kShortcutMasks = kMaskWin | kMaskAlt | kMaskCtrl;

void appendUnit(char16_t unit, InputBatch& out) {
  InputRecord down;
  down.scan = unit;
  down.flags = input::kKeyUnicode;
  down.extraInfo = kOwnInputMarker;
  InputRecord up = down;
  up.flags |= input::kKeyUp;
  out.push_back(down);
  out.push_back(up);
}

}  // namespace

// The lookup's low byte becomes the scan code and an 0xE0 high byte marks an extended key: 0xE05B
// gives scan 0x5B plus the extended flag. With a null lookup, or one that yields 0, the scan code
// flag stays off and the virtual key alone identifies the key.
InputRecord keyInput(std::uint32_t vk, bool extended, bool up, ScanCodeFn scanCodeOf) {
  const std::uint32_t scan = scanCodeOf != nullptr ? scanCodeOf(vk) : 0;
  InputRecord record;
  record.vk = static_cast<std::uint16_t>(vk);
  record.scan = static_cast<std::uint16_t>(scan & 0xFF);
  if (scan != 0) record.flags |= input::kKeyScanCode;
  if (extended || ((scan >> 8) & 0xFF) == kExtendedScanPrefix) record.flags |= input::kKeyExtended;
  if (up) record.flags |= input::kKeyUp;
  record.extraInfo = kOwnInputMarker;
  return record;
}

// Code points above 0xFFFF go out as a surrogate pair: U+1F600 has offset 0xF600, giving 0xD83D
// and 0xDE00. A value beyond Unicode's range becomes two replacement characters, so it takes four
// records just as a real pair does.
void unicodeInputs(char32_t c, InputBatch& out) {
  if (c > 0x10FFFF) {
    appendUnit(kReplacementChar, out);
    appendUnit(kReplacementChar, out);
  } else if (c > 0xFFFF) {
    const char32_t offset = c - 0x10000;
    appendUnit(static_cast<char16_t>(0xD800 + (offset >> 10)), out);
    appendUnit(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)), out);
  } else {
    appendUnit(static_cast<char16_t>(c), out);
  }
}

void modifierInputs(std::uint32_t mask, bool up, InputBatch& out, ScanCodeFn scanCodeOf) {
  for (const ModifierKey& key : kModifierKeys) {
    if ((mask & key.bit) != 0) out.push_back(keyInput(key.vk, key.extended, up, scanCodeOf));
  }
}

// Held modifiers go up first, otherwise a held Ctrl would turn each Backspace into a shortcut.
// They are not pressed again in this batch. With left Ctrl held, count 3 and a text of two
// Cyrillic letters, it holds 1 + 6 + 4 = 11 records.
InputBatch replaceTextInputs(std::int64_t count, std::string_view text, std::uint32_t heldMods,
                             ScanCodeFn scanCodeOf) {
  InputBatch records;
  // Room for eight modifiers, two records per Backspace and four per byte of text. The clamp keeps
  // a negative count, which sends no Backspace, from becoming a huge size.
  records.reserve(8 + 2 * static_cast<std::size_t>(std::max<std::int64_t>(count, 0)) +
                  4 * text.size());
  modifierInputs(heldMods, true, records, scanCodeOf);
  for (std::int64_t i = 0; i < count; ++i) {
    records.push_back(keyInput(vk::kBack, false, false, scanCodeOf));
    records.push_back(keyInput(vk::kBack, false, true, scanCodeOf));
  }
  utf8::forEachCodePoint(text, [&records](char32_t c) { unicodeInputs(c, records); });
  return records;
}

bool keyProducesText(KeyChar c) {
  return !(c < 32 || c == keychar::kDelete ||
           (c >= keychar::kFunctionKeyFirst && c <= keychar::kFunctionKeyLast));
}

// Either side of a modifier satisfies the flag; a missing one is added as its left key. Flags of
// Ctrl and Shift with right Shift held add left Ctrl only.
std::uint32_t replayModifiers(KeyFlags flags, std::uint32_t heldMods) {
  std::uint32_t add = 0;
  if ((flags & kMaskShift) != 0 && (heldMods & physmod::kAnyShift) == 0) add |= physmod::kLeftShift;
  if ((flags & kMaskCtrl) != 0 && (heldMods & physmod::kAnyCtrl) == 0) add |= physmod::kLeftCtrl;
  if ((flags & kMaskAlt) != 0 && (heldMods & physmod::kAnyAlt) == 0) add |= physmod::kLeftAlt;
  if ((flags & kMaskWin) != 0 && (heldMods & physmod::kAnyWin) == 0) add |= physmod::kLeftWin;
  return add;
}

// Tapping the masking key before the release keeps Windows from seeing a lone Alt or Windows key
// tap, which would open a menu.
InputBatch maskedReleaseInputs(std::uint32_t modifierVk, ScanCodeFn scanCodeOf) {
  const bool extended =
      modifierVk == vk::kRightMenu || modifierVk == vk::kLeftWin || modifierVk == vk::kRightWin;
  return {keyInput(kMaskingVk, false, false, nullptr), keyInput(kMaskingVk, false, true, nullptr),
          keyInput(modifierVk, extended, true, scanCodeOf)};
}

namespace {

// The masking tap follows the renewed press, so that the user's own later release of Alt or the
// Windows key does not count as a lone tap.
void pressLiftedAgain(std::uint32_t lifted, InputBatch& out, ScanCodeFn scanCodeOf) {
  modifierInputs(lifted, false, out, scanCodeOf);
  if ((lifted & (physmod::kAnyAlt | physmod::kAnyWin)) != 0) {
    out.push_back(keyInput(kMaskingVk, false, false, nullptr));
    out.push_back(keyInput(kMaskingVk, false, true, nullptr));
  }
}

}  // namespace

// The counterpart of replayModifiers: held keys of a kind the event did not have, on whichever
// side. No kind of modifier is both lifted and added.
std::uint32_t liftedModifiers(KeyFlags flags, std::uint32_t heldMods) {
  std::uint32_t lift = 0;
  if ((flags & kMaskShift) == 0) lift |= heldMods & physmod::kAnyShift;
  if ((flags & kMaskCtrl) == 0) lift |= heldMods & physmod::kAnyCtrl;
  if ((flags & kMaskAlt) == 0) lift |= heldMods & physmod::kAnyAlt;
  if ((flags & kMaskWin) == 0) lift |= heldMods & physmod::kAnyWin;
  return lift;
}

KeyReplay postKeyInputs(KeyCode k, KeyChar c, KeyFlags flags, std::uint32_t heldMods,
                        ScanCodeFn scanCodeOf) {
  KeyReplay replay;
  const std::uint32_t lifted = liftedModifiers(flags, heldMods);
  if (keyProducesText(c) && (flags & kShortcutMasks) == 0) {
    // Shift does not change Unicode input; Ctrl, Alt or a Windows key held
    // now would make the character a shortcut.
    const std::uint32_t liftedForText = lifted & ~physmod::kAnyShift;
    // Nothing to lift: the character itself is handed back and no records are built.
    if (liftedForText == 0) {
      replay.kind = KeyReplay::Kind::text;
      replay.text = c;
      return replay;
    }
    replay.kind = KeyReplay::Kind::keys;
    modifierInputs(liftedForText, true, replay.records, scanCodeOf);
    unicodeInputs(static_cast<char32_t>(c), replay.records);
    pressLiftedAgain(liftedForText, replay.records, scanCodeOf);
    return replay;
  }
  const std::optional<WindowsKey> key = keyCodeToVk(k);
  // A key code without a Windows key leaves the replay as constructed, with nothing added.
  if (!key) return replay;
  const std::uint32_t added = replayModifiers(flags, heldMods);
  replay.kind = KeyReplay::Kind::keys;
  // The steps nest. Replaying Ctrl+C while left Alt is held gives Alt up, Ctrl down, C down, C up,
  // Ctrl up, Alt down, then the masking tap.
  modifierInputs(lifted, true, replay.records, scanCodeOf);
  modifierInputs(added, false, replay.records, scanCodeOf);
  replay.records.push_back(keyInput(key->vk, key->extended, false, scanCodeOf));
  replay.records.push_back(keyInput(key->vk, key->extended, true, scanCodeOf));
  modifierInputs(added, true, replay.records, scanCodeOf);
  pressLiftedAgain(lifted, replay.records, scanCodeOf);
  return replay;
}

// Maps a pixel to the 0..65535 range of absolute mouse input, clamping points outside the
// rectangle to its edge. With left -1920 and width 3840, x = 0 gives 1920 * 65535 / 3839 = 32776.
// The 64-bit arithmetic matters: the product passes 32 bits once the distance exceeds 32768.
MousePoint normalizeMousePoint(std::int32_t x, std::int32_t y, std::int32_t left, std::int32_t top,
                               std::int32_t width, std::int32_t height) {
  const auto axis = [](std::int32_t v, std::int32_t origin, std::int32_t size) -> std::int32_t {
    // Also keeps the division below from dividing by zero.
    if (size <= 1) return 0;
    const std::int64_t last = static_cast<std::int64_t>(size) - 1;
    const std::int64_t d = std::clamp<std::int64_t>(static_cast<std::int64_t>(v) - origin, 0, last);
    return static_cast<std::int32_t>(d * 65535 / last);
  };
  return {axis(x, left, width), axis(y, top, height)};
}

// Movement and button share one record, so the click lands at the captured point wherever the
// cursor is now. An event type not listed yields the movement alone.
InputRecord mouseReplayInput(std::int64_t eventType, std::uint32_t capturedMessage,
                             std::uint32_t capturedMouseData, MousePoint at) {
  InputRecord record;
  record.type = input::kInputMouse;
  record.dx = at.x;
  record.dy = at.y;
  record.flags = input::kMouseMove | input::kMouseVirtualDesk | input::kMouseAbsolute;
  record.extraInfo = kOwnInputMarker;
  // The high word holds the wheel delta or, for the X buttons, which of them it was.
  const std::uint32_t high = capturedMouseData >> 16;
  switch (eventType) {
    case mouse::kLeftDown:
      record.flags |= input::kMouseLeftDown;
      break;
    case mouse::kLeftUp:
      record.flags |= input::kMouseLeftUp;
      break;
    case mouse::kRightDown:
      record.flags |= input::kMouseRightDown;
      break;
    case mouse::kRightUp:
      record.flags |= input::kMouseRightUp;
      break;
    case mouse::kWheel:
      record.flags |= input::kMouseWheel;
      // The wheel delta is signed: -120 travels as 0xFFFFFF88.
      record.mouseData = static_cast<std::uint32_t>(
          static_cast<std::int32_t>(static_cast<std::int16_t>(static_cast<std::uint16_t>(high))));
      break;
    case mouse::kOtherDown:
      // Middle and X buttons share one event type; only the captured message tells them apart.
      if (capturedMessage == hookmsg::kXbuttonDown) {
        record.flags |= input::kMouseXbuttonDown;
        record.mouseData = high;
      } else {
        record.flags |= input::kMouseMiddleDown;
      }
      break;
    case mouse::kOtherUp:
      if (capturedMessage == hookmsg::kXbuttonUp) {
        record.flags |= input::kMouseXbuttonUp;
        record.mouseData = high;
      } else {
        record.flags |= input::kMouseMiddleUp;
      }
      break;
    default:
      break;
  }
  return record;
}

std::uint16_t layoutLanguage(LayoutHandle layout) {
  return static_cast<std::uint16_t>(layout & 0xFFFF);
}

// Leaving Russian prefers US English, then the first layout of another language; from anything
// else it is the first Russian one. The order of the list decides between several matches, and no
// match gives nullopt.
std::optional<LayoutHandle> chooseNextHkl(bool currentIsRussian,
                                          std::span<const LayoutHandle> installed) {
  const auto firstWhere = [&installed](auto&& matches) -> std::optional<LayoutHandle> {
    const auto found = std::find_if(installed.begin(), installed.end(), matches);
    if (found == installed.end()) return std::nullopt;
    return *found;
  };
  if (!currentIsRussian) {
    return firstWhere([](LayoutHandle l) { return layoutLanguage(l) == kLangRussian; });
  }
  if (auto english =
          firstWhere([](LayoutHandle l) { return layoutLanguage(l) == kLangEnglishUs; })) {
    return english;
  }
  return firstWhere([](LayoutHandle l) { return layoutLanguage(l) != kLangRussian; });
}

// Languages other than Russian count as one side, so a German layout with toRussian false needs no
// switch. Nullopt means either that or that no suitable layout is installed.
std::optional<LayoutHandle> switchLangTarget(LayoutHandle current, bool toRussian,
                                             std::span<const LayoutHandle> installed) {
  const bool currentIsRussian = layoutLanguage(current) == kLangRussian;
  if (currentIsRussian == toRussian) return std::nullopt;
  return chooseNextHkl(currentIsRussian, installed);
}

// A partial batch reports both its count and an error: 5 of 8 gives sent 5, so the caller can tell
// that some records went in. The system's error code is consulted only when none did, and zero
// inserted is a failure even without a code.
SendResult sendInputsResult(std::size_t count, std::uint32_t inserted, std::uint32_t lastError,
                            std::string (*errorText)(std::uint32_t code)) {
  if (count == 0) return {};
  if (inserted != 0) {
    if (inserted == count) return {static_cast<std::int32_t>(inserted), {}};
    return {static_cast<std::int32_t>(inserted), Error("SendInput: partial batch")};
  }
  if (lastError != 0) {
    std::string text = errorText != nullptr ? errorText(lastError) : std::string();
    if (text.empty()) text = "system error " + std::to_string(lastError);
    return {0, Error(std::move(text))};
  }
  return {0, Error("SendInput: rejected")};
}

}  // namespace tavo::win
