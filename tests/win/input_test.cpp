/*
 * Checks the functions that turn keys, text and mouse events into batches of input records, with
 * no system calls: each gets its arguments directly and returns or fills in plain values. Scan
 * codes come from the fixed US table usScanCode, so results do not depend on the keyboard of the
 * machine. Expected records are built with key() and unit(), which put in the program's own-input
 * marker. Held modifiers are passed as a bit set, two bits for each kind of modifier. The later
 * tests cover mouse coordinates, the choice of a keyboard layout and the reading of SendInput's
 * result.
 */
#include "win/input.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/win/input_records.h"
#include "win/hook.h"

namespace tavo::win {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using namespace tavo::win::test_input;

TEST(KeyInput, ScanCodeAndExtendedFlags) {
  EXPECT_EQ(keyInput(0x08, false, false, usScanCode), key(0x08, 0x0E, kScan));
  EXPECT_EQ(keyInput(0x08, false, true, usScanCode), key(0x08, 0x0E, kScan | kUp));
  // The E0 prefix marks the key extended even when the caller did not.
  EXPECT_EQ(keyInput(0x25, false, false, usScanCode), key(0x25, 0x4B, kScan | kExt));
  // The table gives 0xE01D: the low byte 0x1D becomes the scan code, and the prefix together with
  // the caller's own flag still sets kExt just once.
  EXPECT_EQ(keyInput(0xA3, true, true, usScanCode), key(0xA3, 0x1D, kScan | kExt | kUp));
  // A key without a scan code goes by its virtual key alone.
  EXPECT_EQ(keyInput(0xFF, false, false, usScanCode), key(0xFF, 0, 0));
  // The caller's extended flag is kept without a scan code, but kScan must stay off, since there
  // is no scan code to go by.
  EXPECT_EQ(keyInput(0xFF, true, false, usScanCode), key(0xFF, 0, kExt));
  // A null lookup function is allowed and works like a lookup that finds nothing.
  EXPECT_EQ(keyInput(0x41, false, false, nullptr), key(0x41, 0, 0));
}

TEST(UnicodeInputs, UnitsSurrogatePairsAndOutOfRange) {
  InputBatch records;
  // U+043F fits one UTF-16 unit, so the letter is one press and one release.
  unicodeInputs(U'п', records);
  EXPECT_THAT(records, ElementsAre(unit(0x43F, false), unit(0x43F, true)));

  records.clear();
  // 0x1F600 - 0x10000 = 0xF600; its upper ten bits 0x3D give 0xD83D and its lower ten bits 0x200
  // give 0xDE00. The first half is pressed and released before the second.
  unicodeInputs(U'\U0001F600', records);
  EXPECT_THAT(records, ElementsAre(unit(0xD83D, false), unit(0xD83D, true), unit(0xDE00, false),
                                   unit(0xDE00, true)));

  records.clear();
  // One past the last code point, 0x10FFFF. The two halves are both replaced by U+FFFD, so the
  // batch keeps the four records of a surrogate pair.
  unicodeInputs(0x110000, records);
  EXPECT_THAT(records, ElementsAre(unit(0xFFFD, false), unit(0xFFFD, true), unit(0xFFFD, false),
                                   unit(0xFFFD, true)));
}

TEST(ModifierInputs, TableOrderWithExtendedKeys) {
  InputBatch records;
  // Bits 0 to 7 stand for 0xA0 to 0xA5, then 0x5B and 0x5C. Left and right Ctrl share the scan
  // code 0x1D, as both Alts share 0x38; kExt tells the right one from the left.
  modifierInputs(0xFF, false, records, usScanCode);
  EXPECT_THAT(records, ElementsAre(key(0xA0, 0x2A, kScan), key(0xA1, 0x36, kScan),
                                   key(0xA2, 0x1D, kScan), key(0xA3, 0x1D, kScan | kExt),
                                   key(0xA4, 0x38, kScan), key(0xA5, 0x38, kScan | kExt),
                                   key(0x5B, 0x5B, kScan | kExt), key(0x5C, 0x5C, kScan | kExt)));
  records.clear();
  // 0x24 is 0x04 + 0x20, left Ctrl and right Alt. Releases go in the same table order as presses,
  // not in reverse.
  modifierInputs(0x24, true, records, usScanCode);
  EXPECT_THAT(records,
              ElementsAre(key(0xA2, 0x1D, kScan | kUp), key(0xA5, 0x38, kScan | kExt | kUp)));
}

TEST(ReplaceTextInputs, ReleasesModifiersErasesAndTypesInOneBatch) {
  const InputBatch records = replaceTextInputs(6, "привет ", 0x02, usScanCode);
  // One release of right Shift, six Backspaces of two records each, and seven characters of two
  // records each: 27.
  ASSERT_EQ(records.size(), 1u + 12u + 14u);
  EXPECT_EQ(records[0], key(0xA1, 0x36, kScan | kUp));
  // Backspace i takes records 1 + 2i and 2 + 2i, so the last one ends at 12 and the text starts at
  // 13.
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(records[1 + 2 * i], key(0x08, 0x0E, kScan));
    EXPECT_EQ(records[2 + 2 * i], key(0x08, 0x0E, kScan | kUp));
  }
  const std::u16string typed = u"привет ";
  for (std::size_t i = 0; i < typed.size(); ++i) {
    EXPECT_EQ(records[13 + 2 * i], unit(typed[i], false));
    EXPECT_EQ(records[14 + 2 * i], unit(typed[i], true));
  }
}

TEST(ReplaceTextInputs, EmptyAndDegenerateRequests) {
  EXPECT_THAT(replaceTextInputs(0, "", 0, usScanCode), IsEmpty());
  // A negative count erases nothing, just like zero.
  EXPECT_THAT(replaceTextInputs(-3, "", 0, usScanCode), IsEmpty());
  // The byte 0xFF never occurs in valid UTF-8; it is typed as one U+FFFD instead of being dropped.
  EXPECT_THAT(replaceTextInputs(0, "\xFF", 0, usScanCode),
              ElementsAre(unit(0xFFFD, false), unit(0xFFFD, true)));
  // Only held modifiers: released all the same.
  EXPECT_THAT(replaceTextInputs(0, "", 0x01, usScanCode),
              ElementsAre(key(0xA0, 0x2A, kScan | kUp)));
}

TEST(ReplayModifiers, AddsOnlyWhatIsNotHeld) {
  // flags are the modifiers the key was typed with, held the physical keys down now, and added the
  // physical keys that must be pressed for the replay.
  struct Case {
    KeyFlags flags;
    std::uint32_t held;
    std::uint32_t added;
  };
  // Either side satisfies a mask, and a missing one is supplied by the left key. In the last row
  // left Shift (0x01) is held already, so only left Ctrl and left Alt are added: 0x04 + 0x10 =
  // 0x14.
  const std::vector<Case> cases{
      {kMaskShift, 0, 0x01}, {kMaskShift, 0x02, 0}, {kMaskCtrl, 0, 0x04},
      {kMaskCtrl, 0x08, 0},  {kMaskAlt, 0, 0x10},   {kMaskAlt, 0x20, 0},
      {kMaskWin, 0, 0x40},   {kMaskWin, 0x80, 0},   {kMaskShift | kMaskCtrl | kMaskAlt, 0x01, 0x14},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(replayModifiers(c.flags, c.held), c.added) << std::hex << c.flags << " " << c.held;
  }
}

TEST(PostKeyInputs, KeysShortcutsAndText) {
  const InputRecord lshiftDown = key(0xA0, 0x2A, kScan);
  const InputRecord lshiftUp = key(0xA0, 0x2A, kScan | kUp);
  const InputRecord returnDown = key(0x0D, 0x1C, kScan);
  const InputRecord returnUp = key(0x0D, 0x1C, kScan | kUp);

  KeyReplay r = postKeyInputs(36, 13, kMaskShift, 0, usScanCode);
  EXPECT_EQ(r.kind, KeyReplay::Kind::keys);
  // The missing Shift goes around the key: pressed first and released last.
  EXPECT_THAT(r.records, ElementsAre(lshiftDown, returnDown, returnUp, lshiftUp));

  // With left Shift already down, the replay neither presses it nor releases it.
  r = postKeyInputs(36, 13, kMaskShift, 0x01, usScanCode);
  EXPECT_THAT(r.records, ElementsAre(returnDown, returnUp));

  // A plain letter yields no records: the kind says text, and the character is handed back for the
  // caller to type.
  r = postKeyInputs(0, U'a', 0, 0, usScanCode);
  EXPECT_EQ(r.kind, KeyReplay::Kind::text);
  EXPECT_EQ(r.text, U'a');
  EXPECT_THAT(r.records, IsEmpty());

  // Ctrl makes it a shortcut, so the letter has to go as its virtual key 0x41 and not as a Unicode
  // unit.
  r = postKeyInputs(0, U'a', kMaskCtrl, 0, usScanCode);
  EXPECT_EQ(r.kind, KeyReplay::Kind::keys);
  EXPECT_THAT(r.records, ElementsAre(key(0xA2, 0x1D, kScan), key(0x41, 0x1E, kScan),
                                     key(0x41, 0x1E, kScan | kUp), key(0xA2, 0x1D, kScan | kUp)));

  // The Windows key let go before the replay: the chord is replayed whole,
  // not typed as a letter.
  r = postKeyInputs(0, U'a', kMaskWin, 0, usScanCode);
  EXPECT_EQ(r.kind, KeyReplay::Kind::keys);
  EXPECT_THAT(r.records,
              ElementsAre(key(0x5B, 0x5B, kScan | kExt), key(0x41, 0x1E, kScan),
                          key(0x41, 0x1E, kScan | kUp), key(0x5B, 0x5B, kScan | kExt | kUp)));
  // Still held: re-posted as a key, with no Windows key pressed for it.
  r = postKeyInputs(0, U'a', kMaskWin, 0x40, usScanCode);
  EXPECT_THAT(r.records, ElementsAre(key(0x41, 0x1E, kScan), key(0x41, 0x1E, kScan | kUp)));

  // 0xF77B is one of the characters keyProducesText turns down, so the key goes as a key press
  // even without modifiers.
  r = postKeyInputs(123, 0xF77B, 0, 0, usScanCode);
  EXPECT_THAT(r.records,
              ElementsAre(key(0x25, 0x4B, kScan | kExt), key(0x25, 0x4B, kScan | kExt | kUp)));

  // A key without a Windows key is not sent at all.
  r = postKeyInputs(82, 13, 0, 0, usScanCode);
  // Text replays have empty records too, so only the kind tells the two apart.
  EXPECT_EQ(r.kind, KeyReplay::Kind::nothing);
  EXPECT_THAT(r.records, IsEmpty());
}

TEST(PostKeyInputs, ModifiersHeldNowButNotWhenTheKeyWasTypedAreLiftedAroundIt) {
  const InputRecord lctrlDown = key(0xA2, 0x1D, kScan);
  const InputRecord lctrlUp = key(0xA2, 0x1D, kScan | kUp);
  const InputRecord returnDown = key(0x0D, 0x1C, kScan);
  const InputRecord returnUp = key(0x0D, 0x1C, kScan | kUp);
  const InputRecord laltDown = key(0xA4, 0x38, kScan);
  const InputRecord laltUp = key(0xA4, 0x38, kScan | kUp);
  // usScanCode has no entry for 0xE8, so the masking key goes without kScan.
  const InputRecord maskDown = key(0xE8, 0, 0);
  const InputRecord maskUp = key(0xE8, 0, kUp);

  // A held Enter replayed while Ctrl is down stays a plain Enter.
  KeyReplay r = postKeyInputs(36, 13, 0, physmod::kLeftCtrl, usScanCode);
  // Ctrl is pressed again at the end because the user still holds it down.
  EXPECT_THAT(r.records, ElementsAre(lctrlUp, returnDown, returnUp, lctrlDown));
  // Typed with Ctrl and Ctrl still down: nothing to lift.
  r = postKeyInputs(36, 13, kMaskCtrl, physmod::kLeftCtrl, usScanCode);
  EXPECT_THAT(r.records, ElementsAre(returnDown, returnUp));
  // Alt pressed again gets a key in between, so its release opens no menu.
  r = postKeyInputs(36, 13, 0, physmod::kLeftAlt, usScanCode);
  EXPECT_THAT(r.records, ElementsAre(laltUp, returnDown, returnUp, laltDown, maskDown, maskUp));

  // A letter typed alone while Ctrl is down now: Ctrl is lifted around it.
  r = postKeyInputs(0, U'a', 0, physmod::kLeftCtrl, usScanCode);
  // The kind is keys although the letter goes as Unicode units, because the records also have to
  // lift Ctrl and put it back.
  EXPECT_EQ(r.kind, KeyReplay::Kind::keys);
  EXPECT_THAT(r.records,
              ElementsAre(lctrlUp, key(0, u'a', kUni), key(0, u'a', kUni | kUp), lctrlDown));
  // Shift changes no Unicode input: typed as text.
  r = postKeyInputs(0, U'a', 0, physmod::kLeftShift, usScanCode);
  EXPECT_EQ(r.kind, KeyReplay::Kind::text);
}

TEST(MaskedReleaseInputs, TheMaskingKeyGoesBeforeTheRelease) {
  const InputRecord maskDown = key(0xE8, 0, 0);
  const InputRecord maskUp = key(0xE8, 0, kUp);
  // The scan code 0x5B is the low byte of 0xE05B; that it equals the virtual key is a coincidence.
  EXPECT_THAT(maskedReleaseInputs(0x5B, usScanCode),
              ElementsAre(maskDown, maskUp, key(0x5B, 0x5B, kScan | kExt | kUp)));
  EXPECT_THAT(maskedReleaseInputs(0xA4, usScanCode),
              ElementsAre(maskDown, maskUp, key(0xA4, 0x38, kScan | kUp)));
  EXPECT_THAT(maskedReleaseInputs(0xA5, usScanCode),
              ElementsAre(maskDown, maskUp, key(0xA5, 0x38, kScan | kExt | kUp)));
}

TEST(LiftedModifiers, OnlyHeldKeysOfMasksTheKeyLacked) {
  EXPECT_EQ(liftedModifiers(0, 0), 0U);
  EXPECT_EQ(liftedModifiers(0, physmod::kRightCtrl | physmod::kLeftShift),
            physmod::kRightCtrl | physmod::kLeftShift);
  // Shift in the flags covers both Shift keys, so the held left Shift stays and only right Ctrl is
  // lifted.
  EXPECT_EQ(liftedModifiers(kMaskShift, physmod::kRightCtrl | physmod::kLeftShift),
            physmod::kRightCtrl);
  // The four masks together cover all eight physical keys, so nothing is left to lift.
  EXPECT_EQ(liftedModifiers(kMaskCtrl | kMaskAlt | kMaskWin | kMaskShift, 0xFF), 0U);
  EXPECT_EQ(liftedModifiers(0, physmod::kAnyWin), physmod::kAnyWin);
}

TEST(KeyProducesText, ControlDeleteAndFunctionCharacters) {
  // Characters below 0x20, 127, and both ends of the range 0xF700 to 0xF8FF.
  for (const KeyChar c : {0, 8, 9, 13, 27, 31, 127, 0xF700, 0xF77B, 0xF8FF}) {
    EXPECT_FALSE(keyProducesText(c)) << c;
  }
  // 0xF6FF and 0xF900 lie just outside that range and pin down its limits.
  for (const KeyChar c : {0x20, 0x61, 0x44F, 0xF6FF, 0xF900, 0x1F600}) {
    EXPECT_TRUE(keyProducesText(c)) << c;
  }
}

TEST(NormalizeMousePoint, CornersClampAndDegenerateScreens) {
  // The divisor is the size minus one, so the last pixel, 1919, maps to exactly 65535.
  EXPECT_EQ(normalizeMousePoint(1919, 1079, 0, 0, 1920, 1080), (MousePoint{65535, 65535}));
  EXPECT_EQ(normalizeMousePoint(0, 0, 0, 0, 1920, 1080), (MousePoint{0, 0}));
  // Integer division drops the remainder: the result is 32784 and 32797.
  EXPECT_EQ(normalizeMousePoint(960, 540, 0, 0, 1920, 1080),
            (MousePoint{960 * 65535 / 1919, 540 * 65535 / 1079}));
  EXPECT_EQ(normalizeMousePoint(-5, 5000, 0, 0, 1920, 1080), (MousePoint{0, 65535}));
  // A second monitor left of the primary one.
  EXPECT_EQ(normalizeMousePoint(-1920, -200, -1920, -200, 3840, 1280), (MousePoint{0, 0}));
  // The screen's origin is subtracted first: 1919 + 1920 = 3839 and 1079 + 200 = 1279, the last
  // pixel in both directions.
  EXPECT_EQ(normalizeMousePoint(1919, 1079, -1920, -200, 3840, 1280), (MousePoint{65535, 65535}));
  // A width of 1 would make the divisor zero and a height of 0 would make it negative; both give
  // 0.
  EXPECT_EQ(normalizeMousePoint(5, 5, 0, 0, 1, 0), (MousePoint{0, 0}));
}

TEST(MouseReplayInput, FlagsAndDataByEventType) {
  struct Case {
    const char* name;
    std::int64_t type;
    std::uint32_t message;
    std::uint32_t data;
    std::uint32_t flags;
    std::uint32_t mouseData;
  };
  // Every row has the bits 0xC001, and an unknown type gets no others. The high word of data is a
  // signed wheel delta, 0xFF88 being -120, or the number of an extra button. Middle and extra
  // buttons share types 25 and 26, so the message decides between them, and a middle button's data
  // is ignored.
  const std::vector<Case> cases{
      {"left down", 1, 0x201, 0, 0xC003, 0},
      {"left up", 2, 0x202, 0, 0xC005, 0},
      {"right down", 3, 0x204, 0, 0xC009, 0},
      {"right up", 4, 0x205, 0, 0xC011, 0},
      {"wheel towards the user", 22, 0x20A, 0xFF880000, 0xC801, 0xFFFFFF88},
      {"wheel away", 22, 0x20A, 0x00780000, 0xC801, 120},
      {"extra button down", 25, 0x20B, 0x00020000, 0xC081, 2},
      {"extra button up", 26, 0x20C, 0x00010000, 0xC101, 1},
      {"middle down", 25, 0x207, 0x00020000, 0xC021, 0},
      {"middle up", 26, 0x208, 0, 0xC041, 0},
      {"unknown type", 9, 0x201, 0x00010000, 0xC001, 0},
  };
  for (const Case& c : cases) {
    const InputRecord r = mouseReplayInput(c.type, c.message, c.data, MousePoint{100, 200});
    EXPECT_EQ(r.type, input::kInputMouse) << c.name;
    EXPECT_EQ(r.flags, c.flags) << c.name;
    EXPECT_EQ(r.mouseData, c.mouseData) << c.name;
    EXPECT_EQ(r.dx, 100) << c.name;
    EXPECT_EQ(r.dy, 200) << c.name;
    EXPECT_EQ(r.extraInfo, kOwnInputMarker) << c.name;
  }
}

constexpr LayoutHandle kEnglish = 0x04090409;
// The low word is the language: 0x0409 here as in kEnglish, although the handles differ.
constexpr LayoutHandle kEnglishDvorak = 0xF0020409;
constexpr LayoutHandle kGerman = 0x04070407;
constexpr LayoutHandle kRussian = 0x04190419;
constexpr LayoutHandle kUkrainian = 0x04220422;

TEST(SwitchLangTarget, ChoosesByLanguageInListOrder) {
  struct Case {
    const char* name;
    LayoutHandle current;
    bool toRussian;
    std::vector<LayoutHandle> installed;
    std::optional<LayoutHandle> chosen;
  };
  // On the way to English, a 0x0409 layout wins over an earlier German one, and among several the
  // first in the list is taken. No value means that nothing is to be switched: the current layout
  // already suits, or no installed one does.
  const std::vector<Case> cases{
      {"to Russian", kEnglish, true, {kEnglish, kGerman, kRussian}, kRussian},
      {"to Russian from German", kGerman, true, {kGerman, kRussian}, kRussian},
      {"to English: first non-Russian without English",
       kRussian,
       false,
       {kRussian, kGerman, kUkrainian},
       kGerman},
      {"to English: US English before an earlier other layout",
       kRussian,
       false,
       {kRussian, kGerman, kEnglishDvorak, kEnglish},
       kEnglishDvorak},
      {"already Russian", kRussian, true, {kEnglish, kRussian}, std::nullopt},
      {"already not Russian", kGerman, false, {kEnglish, kRussian}, std::nullopt},
      {"no Russian layout installed", kEnglish, true, {kEnglish}, std::nullopt},
      {"only Russian installed", kRussian, false, {kRussian}, std::nullopt},
      {"nothing installed", kEnglish, true, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(switchLangTarget(c.current, c.toRussian, c.installed), c.chosen) << c.name;
  }
}

std::string errorName(std::uint32_t code) {
  return "error " + std::to_string(code);
}

TEST(SendInputsResult, CountsPartialBatchesAndSystemErrors) {
  // The arguments are the records asked for, the records inserted and the system's error code.
  // With nothing asked for, the code 5 is ignored.
  SendResult r = sendInputsResult(0, 0, 5, errorName);
  EXPECT_EQ(r.sent, 0);
  EXPECT_FALSE(r.error.failed());

  r = sendInputsResult(4, 4, 0, errorName);
  EXPECT_EQ(r.sent, 4);
  EXPECT_FALSE(r.error.failed());

  // Some records went in, so the count is kept and the error still reported.
  r = sendInputsResult(4, 2, 0, errorName);
  EXPECT_EQ(r.sent, 2);
  EXPECT_EQ(r.error.text(), "SendInput: partial batch");

  r = sendInputsResult(4, 0, 5, errorName);
  EXPECT_EQ(r.sent, 0);
  EXPECT_EQ(r.error.text(), "error 5");

  // Nothing was inserted and the system gave no code, so a fixed text takes the place of
  // errorName's.
  r = sendInputsResult(4, 0, 0, errorName);
  EXPECT_EQ(r.error.text(), "SendInput: rejected");
}

}  // namespace
}  // namespace tavo::win
