/*
 * Checks how capitals typed by accident are recognised and undone, first on single words and then
 * through a whole detector. The first test calls the shape functions directly and needs no word
 * lists. The others build detectors from the built-in lists, skip when those did not load, and
 * compare the text a user would see. A detector remembers earlier words, so some tests make a new
 * one for each word while others depend on the order of their checks.
 */
#include "detect/rules/case_slips.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "detect/detector.h"
#include "detect/models/char_model.h"
#include "detect/rules/detection_layer.h"
#include "tests/detect/built_in_lists.h"
#include "unicode/utf8.h"

namespace tavo::detect {
namespace {

using testing::builtInDict;
using testing::makeBuiltInDetector;
using testing::shownAfterCheck;

// The Russian character model must load as well as both word lists; if any of them fails, the
// tests are skipped rather than reported as broken.
bool listsMissing() {
  return builtInDict("ru").failed() || builtInDict("en").failed() || loadCharModel("ru").failed();
}

// A caps lock slip is a small letter followed by capitals, and a long shift is two capitals
// followed by small letters. The rows expecting none mark the limits: words that are too short
// (hE, THe), a third capital (SQLite), a digit inside, mixed scripts, or a second punctuation mark
// at the end.
TEST(CaseSlipsTest, ShapeOfTheLetters) {
  struct Case {
    const char* typed;
    CaseSlip slip;
  } const cases[] = {
      {"hELLO", CaseSlip::capsLock},    {"пРИВЕТ!", CaseSlip::capsLock},
      {"gHBDTN", CaseSlip::capsLock},   {"HEllo", CaseSlip::longShift},
      {"ПРивет,", CaseSlip::longShift}, {"THe", CaseSlip::none},
      {"HELLO", CaseSlip::none},        {"Hello", CaseSlip::none},
      {"hello", CaseSlip::none},        {"IDs", CaseSlip::none},
      {"PCs", CaseSlip::none},          {"McDonald", CaseSlip::none},
      {"HElLO", CaseSlip::none},        {"hE", CaseSlip::none},
      {"hEL1O", CaseSlip::none},        {"hELLO!!", CaseSlip::none},
      {"пРИVET", CaseSlip::none},       {"SQLite", CaseSlip::none},
      {"ЭРу", CaseSlip::none},          {"ЭРуды", CaseSlip::none},
      {"эТОТ", CaseSlip::none},         {"ТЕб", CaseSlip::none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(caseSlipOf(utf8::toCodePoints(c.typed)), c.slip) << c.typed;
  }
  EXPECT_EQ(undoCaseSlip(U"пРИВЁТ"), "Привёт");
  EXPECT_EQ(undoCaseSlip(U"HEllo"), "Hello");
}

// The default detection undoes a slip when the word meant is listed, in
// the layout typed or in the other one; the dictionary rules alone leave
// the case as typed.
TEST(CaseSlipsTest, ListedWordsMeantAreRestored) {
  if (listsMissing()) GTEST_SKIP() << "built without the word lists";
  struct Case {
    const char* typed;
    const char* shown;
    bool capsLockOn;
  } const cases[] = {
      {"hELLO", "Hello", true},
      {"пРИВЕТ", "Привет", true},
      {"gHBDTN", "Привет", true},
      {"рУДДЩ", "Hello", true},
      {"пРИВЕТ!", "Привет!", true},
      {"hELLO,", "Hello,", true},
      {"HEllo", "Hello", false},
      {"ПРивет", "Привет", false},
      {"GHbdtn", "Привет", false},
      {"ПРивет,", "Привет,", false},
      // Written so, or nothing listed to restore.
      {"HELLO", "HELLO", false},
      {"McDonald", "McDonald", false},
      {"iOS", "iOS", false},
      {"xQZRT", "xQZRT", false},
      {"QZrtv", "QZrtv", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Each row gets a new detector, so the language of one word cannot influence the next. For
    // gHBDTN both the case and the layout are fixed, giving Привет.
    const CheckResult layered = makeBuiltInDetector(true)->checkWithTrailingPunct(c.typed);
    EXPECT_EQ(shownAfterCheck(c.typed, layered), c.shown);
    EXPECT_EQ(layered.capsLockOn, c.capsLockOn);
    const CheckResult strict = makeBuiltInDetector(false)->checkWithTrailingPunct(c.typed);
    // The dictionary rules may still change the layout, so only the spelling with its case
    // restored is ruled out.
    EXPECT_FALSE(strict.wrong && strict.converted == c.shown) << "strict: " << strict.converted;
    EXPECT_FALSE(strict.capsLockOn);
  }
}

// A word fixed in the layout typed keeps its punctuation key as typed, even
// where the text so far shows punctuation typed on the other layout's keys.
TEST(CaseSlipsTest, TwoCapitalsAfterCapitalisedWordAreMeant) {
  if (listsMissing()) GTEST_SKIP() << "built without the word lists";
  const std::unique_ptr<Detector> detector = makeBuiltInDetector(true);
  // The order of these checks is the test. IMproved is left alone right after the capitalised Vi,
  // but once the small-letter word "and" has come between, the same word is corrected to Improved.
  EXPECT_FALSE(detector->checkWithTrailingPunct("Vi").wrong);
  EXPECT_FALSE(detector->checkWithTrailingPunct("IMproved").wrong);
  EXPECT_FALSE(detector->checkWithTrailingPunct("and").wrong);
  EXPECT_EQ(shownAfterCheck("IMproved", detector->checkWithTrailingPunct("IMproved")), "Improved");
}

TEST(CaseSlipsTest, SameLayoutFixKeepsItsPunctuation) {
  if (listsMissing()) GTEST_SKIP() << "built without the word lists";
  const std::unique_ptr<Detector> detector = makeBuiltInDetector(true);
  // The slash key types a full stop on the Russian layout, so it is converted together with the
  // word. The next word is fixed without changing layout, and its question mark must stay.
  EXPECT_EQ(shownAfterCheck("ghbdtn/", detector->checkWithTrailingPunct("ghbdtn/")), "привет.");
  EXPECT_EQ(shownAfterCheck("hELLO?", detector->checkWithTrailingPunct("hELLO?")), "Hello?");
}

}  // namespace
}  // namespace tavo::detect
