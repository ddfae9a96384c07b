/*
 * Checks how a detector built from the small test dictionaries judges single words: whether a word
 * was typed on the wrong layout, what it becomes, and which punctuation is split off its end. Most
 * tests are tables whose rows each get a new detector, are fed some earlier words to set the
 * language context, and then compare the verdict and the context that follows. The remaining tests
 * use the fixture's own detector, where context builds up from one check to the next, so the order
 * of their calls matters.
 */
#include "detect/detector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "detect/dictionary/tail_rules.h"
#include "detect/lists/dict.h"
#include "tests/detect/test_dicts.h"

namespace tavo::detect {
namespace {

struct Expected {
  bool wrong;
  std::string converted;
  // Zero means nothing was split off, so rows may leave it out. The two cases differ even for
  // similar keys: "ghbdtn," gives привет with a comma here, while "ltkf." gives делаю with zero,
  // because its full stop became the letter ю.
  char32_t trailing = 0;
};

struct DetectorCase {
  const char* why;
  std::vector<std::string> before;  // words checked first, to set the context
  std::string word;
  Expected expected;
  // The context expected after the word itself was checked, not the one it started from.
  Language context;
};

class DetectorTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so context left here never reaches another
  // test, but it does carry over between checks within one.
  Detector detector_{testing::testRussianDict(), testing::testEnglishDict()};

  void expectCheck(const std::string& word, const Expected& expected) {
    SCOPED_TRACE(word);
    const CheckResult result = detector_.checkWithTrailingPunct(word);
    EXPECT_EQ(result.wrong, expected.wrong);
    EXPECT_EQ(result.converted, expected.converted);
    EXPECT_EQ(result.trailing, expected.trailing);
  }

  void runCases(const std::vector<DetectorCase>& cases) {
    for (const DetectorCase& c : cases) {
      SCOPED_TRACE(c.why);
      Detector fresh(testing::testRussianDict(), testing::testEnglishDict());
      // These verdicts are ignored; the calls matter for the context they leave behind.
      for (const std::string& word : c.before) fresh.checkWithTrailingPunct(word);
      const CheckResult result = fresh.checkWithTrailingPunct(c.word);
      EXPECT_EQ(result.wrong, c.expected.wrong) << c.word;
      EXPECT_EQ(result.converted, c.expected.converted) << c.word;
      EXPECT_EQ(result.trailing, c.expected.trailing) << c.word;
      EXPECT_EQ(fresh.languageContext(), c.context) << c.word;
    }
  }
};

// Also demands an empty conversion and no trailing character, so a word left alone must not carry
// a leftover suggestion.
const Expected kNotWrong{false, ""};

// ghbdtnn shows that the fuzzy search only decides whether to convert: the result is приветт,
// letter for letter, not the listed привет.
TEST_F(DetectorTest, LatinWordsMeantAsRussian) {
  runCases({
      {"plain conversion", {}, "ghbdtn", {true, "привет"}, Language::russian},
      {"case survives", {}, "Ghbdtn", {true, "Привет"}, Language::russian},
      {"kept punctuation trails", {}, "ghbdtn!", {true, "привет", U'!'}, Language::russian},
      {"shifted digit symbol trails as Russian-layout symbol",
       {},
       "ghbdtn^",
       {true, "привет", U','},
       Language::russian},
      {"comma key is punctuation when приветб is no word",
       {},
       "ghbdtn,",
       {true, "привет", U','},
       Language::russian},
      {"full-stop key is ю when делаю outranks дела",
       {},
       "ltkf.",
       {true, "делаю"},
       Language::russian},
      {"extra word", {}, "jrt", {true, "оке"}, Language::russian},
      {"fuzzy match converts the plain conversion",
       {},
       "ghbdtnn",
       {true, "приветт"},
       Language::russian},
      {"English word", {}, "hello", kNotWrong, Language::undecided},
      {"both English and Russian (рук)", {}, "her", kNotWrong, Language::undecided},
      {"both readings leave the context", {"ghbdtn"}, "her", kNotWrong, Language::russian},
      {"two code points never trail", {}, "d!", kNotWrong, Language::undecided},
      {"three code points do", {}, "ds!", {true, "вы", U'!'}, Language::russian},
  });
}

TEST_F(DetectorTest, FuzzySearchNeedsSixCodePoints) {
  // приве is one insertion from привет, yet five code points are too few.
  ASSERT_TRUE(testing::testRussianDict().fuzzyFind("приве").has_value());
  // The assertion above rules out a missing neighbour as the reason for this verdict.
  expectCheck("ghbdt", kNotWrong);
}

// A Russian word typed correctly moves the context to Russian although nothing is converted,
// whereas a correctly typed hello leaves the context as it was.
TEST_F(DetectorTest, CyrillicWordsMeantAsEnglish) {
  runCases({
      {"converted to English", {}, "руддщ", {true, "hello"}, Language::english},
      {"case survives", {}, "Руддщ", {true, "Hello"}, Language::english},
      {"Russian word", {}, "привет", kNotWrong, Language::russian},
      {"extra word", {}, "чо", kNotWrong, Language::russian},
      // еру (the typed on the Russian layout) passes as a form of ерзать.
      {"morphology accepts loosely", {}, "еру", kNotWrong, Language::russian},
      {"neither language", {}, "йцукен", kNotWrong, Language::undecided},
  });
}

// An undecided context counts in favour of Russian: f becomes а at the start of a text, and stays
// only once руддщ has turned the context English.
TEST_F(DetectorTest, OneLetterWordsFollowTheLanguageContext) {
  runCases({
      {"undecided", {}, "f", {true, "а"}, Language::russian},
      {"after Russian", {"ghbdtn"}, "f", {true, "а"}, Language::russian},
      {"after a Russian word typed as such", {"привет"}, "b", {true, "и"}, Language::russian},
      {"after English", {"руддщ"}, "f", kNotWrong, Language::english},
      {"English word leaves the context", {"руддщ", "hello"}, "f", kNotWrong, Language::english},
      {"upper case is not in the table", {}, "F", kNotWrong, Language::undecided},
      {"no one-letter word on the key", {}, "q", kNotWrong, Language::undecided},
      {"Cyrillic letter", {}, "а", kNotWrong, Language::undecided},
  });
}

TEST_F(DetectorTest, WordsWithoutLettersOrWithOneRepeatedCharacterStay) {
  for (const char* word : {"ffff", "....", "ааа", "123", "?!", "", "\xFF\xFE"}) {
    expectCheck(word, kNotWrong);
  }
  // One detector saw all the words above, so a single one that touched the context would show
  // here.
  EXPECT_EQ(detector_.languageContext(), Language::undecided);
}

// An English word followed by a punctuation key is English. Without that
// rule, this, would become ерш, and the. would become еру.
TEST_F(DetectorTest, EnglishWordBeforePunctuationKeyStays) {
  // These assertions keep the table honest: if the dictionary stopped accepting the Russian
  // readings, the rows could pass without the rule being exercised.
  const Dict& ru = testing::testRussianDict();
  ASSERT_TRUE(ru.has("ерш"));
  ASSERT_TRUE(tailIsPunctuation(ru, "ершб", "ерш"));
  ASSERT_TRUE(ru.has("еру"));
  ASSERT_TRUE(ru.fuzzyFind("ерукую").has_value());  // there. without the rule

  // The rows that stay also expect an undecided context, so holding a word back is not taken as
  // evidence of English.
  runCases({
      {"comma key", {}, "this,", kNotWrong, Language::undecided},
      {"full-stop key", {}, "this.", kNotWrong, Language::undecided},
      {"kept punctuation", {}, "this!", kNotWrong, Language::undecided},
      {"shifted digit symbol", {}, "this^", kNotWrong, Language::undecided},
      {"capitalised", {}, "This,", kNotWrong, Language::undecided},
      {"prefix accepted by morphology", {}, "the.", kNotWrong, Language::undecided},
      {"fuzzy path", {}, "there.", kNotWrong, Language::undecided},
      // The last key is a letter of a listed Russian word: ещё, not to`.
      {"letter key ending a Russian word", {}, "to`", {true, "ещё"}, Language::russian},
      // Two code points never take the trailing paths: b[ is их.
      {"two code points", {}, "b[", {true, "их"}, Language::russian},
      {"non-English prefix still trails", {}, "ghbdtn.", {true, "привет", U'.'}, Language::russian},
  });
}

TEST_F(DetectorTest, VerboseLinesNameTheDecision) {
  std::vector<std::string> lines;
  logging::setSink([&](std::string_view line) { lines.emplace_back(line); });
  logging::setVerbose(true);
  detector_.checkWithTrailingPunct("ghbdtn");
  detector_.checkWithTrailingPunct("ghbdtnn");
  detector_.checkWithTrailingPunct("hello");
  detector_.checkWithTrailingPunct("ghbdtn!");  // trailing paths log nothing
  logging::setVerbose(false);
  detector_.checkWithTrailingPunct("hello");
  // The sink refers to the local vector, so it is removed before the test ends, and before the
  // assertion below, which returns early on failure.
  logging::setSink({});

  // Five checks leave three lines: the trailing path logs nothing, and the last hello runs with
  // verbose off. The lines are indexed next, so a wrong count must stop the test.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_THAT(lines[0], ::testing::EndsWith(" Fix: \"ghbdtn\" \u2192 \"привет\"\n"));
  EXPECT_THAT(lines[1], ::testing::EndsWith(" Fix (fuzzy): \"ghbdtnn\" \u2192 \"приветт\"\n"));
  EXPECT_THAT(lines[2], ::testing::EndsWith(" skip_reason: not-wrong\n"));
}

TEST_F(DetectorTest, ResetTransientContextKeepsTheLanguage) {
  expectCheck("ghbdtn!", {true, "привет", U'!'});
  detector_.resetTransientContext();
  EXPECT_EQ(detector_.languageContext(), Language::russian);
  // The exclamation mark from the earlier word must not reappear as trailing here.
  expectCheck("hello", kNotWrong);
}

}  // namespace
}  // namespace tavo::detect
