/*
 * Tests three linked steps of key handling: translating a Windows virtual key to an engine key
 * code and back, keeping a per-side record of held modifiers, and turning a key into one
 * character. The record built by ModState feeds keyboardStateFor, whose 256-byte array is what
 * navCharFromVk hands to the layout lookup. That lookup is replaced by FakeSystem, so results do
 * not depend on the installed layout. FakeSystem keeps its script in static state, so each
 * scenario has to start with reset.
 */
#include "win/winkeys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavo::win {
namespace {

struct VkCase {
  const char* name;
  std::uint32_t vk;
  std::uint32_t scan;
  bool extended;
  KeyCode expected;
};

// The virtual key alone is not enough: 0x0D gives 36 or 76 depending on the extended bit, and 0x10
// gives 56 or 60 depending on the scan code. The last four rows show keys that carry their own
// code: 0x1000 plus the virtual key, and 0x2000 more when extended, so 0x6F extended becomes
// 0x306F.
TEST(VkToKeyCode, FixedRowsLettersDigitsAndTheRest) {
  const std::vector<VkCase> cases{
      {"A", 0x41, 0x1E, false, 0},
      {"G", 0x47, 0x22, false, 5},
      {"X", 0x58, 0x2D, false, 7},
      {"Z", 0x5A, 0x2C, false, 6},
      {"digit 0", 0x30, 0x0B, false, 29},
      {"digit 9", 0x39, 0x0A, false, 25},
      {"Return", 0x0D, 0x1C, false, 36},
      {"keypad Enter", 0x0D, 0x1C, true, 76},
      {"Backspace", 0x08, 0x0E, false, 51},
      {"Space", 0x20, 0x39, false, 49},
      {"Caps Lock", 0x14, 0x3A, false, 57},
      {"Left arrow", 0x25, 0x4B, true, 123},
      {"Forward Delete", 0x2E, 0x53, true, 117},
      {"F1", 0x70, 0x3B, false, 122},
      {"F5", 0x74, 0x3F, false, 96},
      {"F12", 0x7B, 0x58, false, 111},
      {"generic Shift, left scan", 0x10, 0x2A, false, 56},
      {"generic Shift, right scan", 0x10, 0x36, false, 60},
      {"generic Ctrl", 0x11, 0x1D, false, 59},
      {"generic Ctrl, extended", 0x11, 0x1D, true, 62},
      {"generic Alt, extended", 0x12, 0x38, true, 61},
      {"left Windows key", 0x5B, 0x5B, true, 55},
      {"right Windows key", 0x5C, 0x5C, true, 54},
      {"semicolon", 0xBA, 0x27, false, 0x10BA},
      {"keypad divide", 0x6F, 0x35, true, 0x306F},
      {"F13 travels by code", 0x7C, 0x64, false, 0x107C},
      {"Insert, extended", 0x2D, 0x52, true, 0x302D},
  };
  for (const VkCase& c : cases) {
    EXPECT_EQ(vkToKeyCode(c.vk, c.scan, c.extended), c.expected) << c.name;
  }
}

// Every Windows key re-posted through keyCodeToVk comes back as the same
// engine key code, extended bit included.
TEST(KeyCodeToVk, InvertsVkToKeyCodeForEveryKey) {
  for (std::uint32_t vk = 1; vk <= 0xFF; ++vk) {
    for (const bool extended : {false, true}) {
      // The scan code is 0 throughout, so the round trip has to hold without its help.
      const KeyCode k = vkToKeyCode(vk, 0, extended);
      const std::optional<WindowsKey> back = keyCodeToVk(k);
      ASSERT_TRUE(back.has_value()) << "vk " << vk << " extended " << extended;
      // Key codes are compared, not virtual keys, because two keys can share a code: generic Ctrl
      // 0x11 gives 59, while 59 maps back to left Ctrl 0xA2.
      EXPECT_EQ(vkToKeyCode(back->vk, 0, back->extended), k)
          << "vk " << vk << " extended " << extended;
    }
  }
}

// Fixed expectations catch an error made the same way in both directions, which the round trip
// would accept.
TEST(KeyCodeToVk, ExtendedColumnAndUnknownCodes) {
  EXPECT_EQ(keyCodeToVk(36), (WindowsKey{0x0D, false}));
  EXPECT_EQ(keyCodeToVk(76), (WindowsKey{0x0D, true}));
  EXPECT_EQ(keyCodeToVk(62), (WindowsKey{0xA3, true}));
  EXPECT_EQ(keyCodeToVk(59), (WindowsKey{0xA2, false}));
  EXPECT_EQ(keyCodeToVk(55), (WindowsKey{0x5B, true}));
  EXPECT_EQ(keyCodeToVk(126), (WindowsKey{0x26, true}));
  EXPECT_EQ(keyCodeToVk(111), (WindowsKey{0x7B, false}));
  EXPECT_EQ(keyCodeToVk(0), (WindowsKey{0x41, false}));
  EXPECT_EQ(keyCodeToVk(25), (WindowsKey{0x39, false}));
  EXPECT_EQ(keyCodeToVk(0x10BA), (WindowsKey{0xBA, false}));
  EXPECT_EQ(keyCodeToVk(0x306F), (WindowsKey{0x6F, true}));
  // Engine codes with no Windows key here: keypad keys, Function, and codes
  // no key has.
  EXPECT_EQ(keyCodeToVk(63), std::nullopt);
  EXPECT_EQ(keyCodeToVk(82), std::nullopt);
  EXPECT_EQ(keyCodeToVk(0x0FFF), std::nullopt);
}

// The physical bit keeps left and right apart while the engine mask merges them. Generic codes are
// resolved by the extended bit: 0x11 extended counts as right Ctrl, bit 0x08, and 0x12 without it
// as left Alt, bit 0x10.
TEST(ModState, EachKeyItsBitAndEngineMask) {
  struct Case {
    std::uint32_t vk;
    bool extended;
    std::uint32_t bit;
    KeyFlags flags;
  };
  const std::vector<Case> cases{
      {0xA0, false, 0x01, kMaskShift}, {0xA1, false, 0x02, kMaskShift},
      {0xA2, false, 0x04, kMaskCtrl},  {0xA3, true, 0x08, kMaskCtrl},
      {0xA4, false, 0x10, kMaskAlt},   {0xA5, true, 0x20, kMaskAlt},
      {0x5B, true, 0x40, kMaskWin},    {0x5C, true, 0x80, kMaskWin},
      {0x11, true, 0x08, kMaskCtrl},   {0x12, false, 0x10, kMaskAlt},
  };
  for (const Case& c : cases) {
    ModState mods;
    EXPECT_FALSE(mods.apply(c.vk, 0, c.extended, true));
    EXPECT_EQ(mods.physicalMods(), c.bit) << std::hex << c.vk;
    EXPECT_EQ(mods.flags(), c.flags) << std::hex << c.vk;
    mods.apply(c.vk, 0, c.extended, false);
    EXPECT_EQ(mods.physicalMods(), 0u) << std::hex << c.vk;
  }
}

// With both Shifts down the bits are 0x01 | 0x02 = 0x03. Releasing the left leaves 0x02, so the
// engine still sees Shift; a single shared flag would lose it here.
TEST(ModState, BothSidesCountAndReleaseSeparately) {
  ModState mods;
  mods.apply(0xA0, 0x2A, false, true);
  mods.apply(0x10, 0x36, false, true);  // generic Shift with the right scan code
  EXPECT_EQ(mods.physicalMods(), 0x03u);
  mods.apply(0xA0, 0x2A, false, false);
  EXPECT_EQ(mods.physicalMods(), 0x02u);
  EXPECT_EQ(mods.flags(), kMaskShift);
}

TEST(ModState, AltGrControlIsIgnored) {
  ModState mods;
  // Windows sends a left Ctrl of its own along with AltGr, recognisable by its scan code. A true
  // result marks that event, and the record must stay empty or AltGr would look like Ctrl+Alt.
  EXPECT_TRUE(mods.apply(0xA2, kAltGrControlScanCode, false, true));
  EXPECT_TRUE(mods.apply(0x11, kAltGrControlScanCode, false, true));
  EXPECT_EQ(mods.physicalMods(), 0u);
  EXPECT_FALSE(mods.apply(0xA5, 0x38, true, true));
  EXPECT_EQ(mods.physicalMods(), 0x20u);
  EXPECT_EQ(mods.flags(), kMaskAlt);
}

TEST(ModState, ReconcileTakesTheSystemsWordForEveryKey) {
  ModState mods;
  mods.apply(vk::kLeftControl, 0x1D, false, true);
  mods.apply(vk::kLeftWin, 0x5B, true, true);
  mods.apply(vk::kRightShift, 0x36, false, true);
  // Win+L: the releases went to the lock screen; right Shift is still held,
  // and left Alt was held before the record started.
  mods.reconcile(physmod::kRightShift | physmod::kLeftAlt);
  EXPECT_EQ(mods.physicalMods(), physmod::kRightShift | physmod::kLeftAlt);
  EXPECT_EQ(mods.flags(), kMaskShift | kMaskAlt);
  mods.reconcile(0);
  EXPECT_EQ(mods.physicalMods(), 0U);
}

TEST(ModifiersDown, AsksEachSideByItsOwnCode) {
  const std::pair<std::uint32_t, std::uint32_t> keys[] = {
      {vk::kLeftShift, physmod::kLeftShift},  {vk::kRightShift, physmod::kRightShift},
      {vk::kLeftControl, physmod::kLeftCtrl}, {vk::kRightControl, physmod::kRightCtrl},
      {vk::kLeftMenu, physmod::kLeftAlt},     {vk::kRightMenu, physmod::kRightAlt},
      {vk::kLeftWin, physmod::kLeftWin},      {vk::kRightWin, physmod::kRightWin},
  };
  for (const auto& [key, bit] : keys) {
    // The predicate says yes to one code only, so equality also shows that no other side's bit is
    // set by it.
    EXPECT_EQ(modifiersDown([key = key](std::uint32_t asked) { return asked == key; }), bit)
        << std::hex << key;
  }
  EXPECT_EQ(modifiersDown([](std::uint32_t asked) { return asked == vk::kShift; }), 0U)
      << "the generic codes are not asked";
}

TEST(ModState, NonModifierChangesNothing) {
  ModState mods;
  // False here is the same answer a real modifier gets, so it does not tell whether the key was a
  // modifier.
  EXPECT_FALSE(mods.apply(0x41, 0x1E, false, true));
  EXPECT_EQ(mods.physicalMods(), 0u);
}

TEST(KeyboardStateFor, PresentsModifiersAsToUnicodeExpectsThem) {
  ModState mods;
  mods.rightAlt = true;
  mods.leftAlt = true;
  mods.leftCtrl = true;
  mods.leftWin = true;
  mods.rightShift = true;
  const KeyboardStateBytes state = keyboardStateFor(mods, true);
  std::vector<int> set;
  // Collecting every nonzero index makes the check below exact: an unexpected key in the state
  // fails it too.
  for (int i = 0; i < 256; ++i) {
    if (state[static_cast<std::size_t>(i)] != 0) set.push_back(i);
  }
  // Shift, Ctrl and Alt as AltGr, right Shift, right Alt, Caps Lock toggled;
  // neither left Alt, nor the real Ctrl, nor the Windows key.
  EXPECT_THAT(set, ::testing::ElementsAre(0x10, 0x11, 0x12, 0x14, 0xA1, 0xA5));
  // In this array 0x80 means the key is down and 0x01 means it is toggled on, so Caps Lock carries
  // only the low bit.
  EXPECT_EQ(state[0x14], 0x01);
  EXPECT_EQ(state[0x10], 0x80);

  // Without right Alt, left Alt is passed on as itself and brings no Ctrl with it.
  ModState leftAltOnly;
  leftAltOnly.leftAlt = true;
  const KeyboardStateBytes alt = keyboardStateFor(leftAltOnly, false);
  EXPECT_EQ(alt[0x12], 0x80);
  EXPECT_EQ(alt[0xA4], 0x80);
  EXPECT_EQ(alt[0x11], 0);
  EXPECT_EQ(alt[0x14], 0);
}

// A scripted system: what ToUnicodeEx answers, and what it was asked.
struct FakeSystem {
  static inline int answer = 1;
  static inline std::vector<char16_t> units{u'x'};
  static inline bool caps = false;
  static inline int calls = 0;
  static inline KeyboardStateBytes lastState{};

  static bool capsLockOn() { return caps; }
  static int toUnicode(std::uint32_t, std::uint32_t, const KeyboardStateBytes& state,
                       std::span<char16_t, 4> out) {
    ++calls;
    lastState = state;
    // Copying stops at the four units the output span holds, and the returned answer is scripted
    // separately from the number of units.
    for (std::size_t i = 0; i < units.size() && i < out.size(); ++i) out[i] = units[i];
    return answer;
  }
  // Caps Lock is switched off here too, so a test that wants it on has to set it after the reset.
  static void reset(int a, std::vector<char16_t> u) {
    answer = a;
    units = std::move(u);
    caps = false;
    calls = 0;
    lastState = {};
  }
};

constexpr KeyboardSystem kFakeSystem{FakeSystem::capsLockOn, FakeSystem::toUnicode};

// The scripted 'q' would show up in a result if the layout were asked. Apart from Backspace, which
// gives 127, these characters are 0xF700 plus the engine key code: 123 is 0x7B, hence 0xF77B.
TEST(NavCharFromVk, NavigationKeysNeverAskTheLayout) {
  FakeSystem::reset(1, {u'q'});
  const ModState mods;
  EXPECT_EQ(navCharFromVk(0x08, 0x0E, 51, mods, kFakeSystem), 127);
  EXPECT_EQ(navCharFromVk(0x25, 0x4B, 123, mods, kFakeSystem), 0xF77B);
  EXPECT_EQ(navCharFromVk(0x74, 0x3F, 96, mods, kFakeSystem), 0xF760);
  EXPECT_EQ(navCharFromVk(0x2E, 0x53, 117, mods, kFakeSystem), 0xF775);
  EXPECT_EQ(FakeSystem::calls, 0);
}

TEST(NavCharFromVk, TextKeysTakeTheFirstUnitOfTheLayoutsAnswer) {
  ModState mods;
  FakeSystem::reset(1, {u'c'});
  // Ctrl stays held for the rest of this test. Passed on to ToUnicodeEx, it would turn letters
  // into control characters.
  mods.leftCtrl = true;
  EXPECT_EQ(navCharFromVk(0x43, 0x2E, 8, mods, kFakeSystem), U'c');
  EXPECT_EQ(FakeSystem::lastState[0x11], 0) << "Ctrl must not reach ToUnicodeEx";

  FakeSystem::reset(2, {u'\u0430', u'\u0431'});
  EXPECT_EQ(navCharFromVk(0x46, 0x21, 3, mods, kFakeSystem), 0x430);

  // The buffer does hold an accent, but the negative answer has to win, giving no character.
  FakeSystem::reset(-1, {u'\u00B4'});  // a dead key
  EXPECT_EQ(navCharFromVk(0xDE, 0x28, 0x10DE, mods, kFakeSystem), 0);

  FakeSystem::reset(0, {});
  EXPECT_EQ(navCharFromVk(0x14, 0x3A, 57, mods, kFakeSystem), 0);

  FakeSystem::reset(1, {u'A'});
  FakeSystem::caps = true;
  EXPECT_EQ(navCharFromVk(0x41, 0x1E, 0, mods, kFakeSystem), U'A');
  EXPECT_EQ(FakeSystem::lastState[0x14], 0x01);
}

// A default KeyboardSystem has nothing to ask, so even a letter key yields 0.
TEST(NavCharFromVk, NoSystemMeansNoCharacter) {
  EXPECT_EQ(navCharFromVk(0x41, 0x1E, 0, ModState{}, KeyboardSystem{}), 0);
}

}  // namespace
}  // namespace tavo::win
