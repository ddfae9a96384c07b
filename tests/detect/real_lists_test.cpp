// Facts about the word lists built into the program. They are skipped in a
// build made while a list did not exist yet.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "detect/detector.h"
#include "detect/lists/dict.h"
#include "layout/layout_conversion.h"
#include "tests/detect/built_in_lists.h"
#include "unicode/utf8.h"

namespace tavo::detect {
namespace {

using testing::builtInDict;

// Use it as a statement of its own in the test body: GTEST_SKIP and ASSERT_FALSE leave the
// function they expand in, and the two statements would not both fall under an unbraced if. Only
// notFound skips; a list that exists but fails to load fails the test.
#define SKIP_WITHOUT_LIST(lang)                                      \
  if (builtInDict(lang).error.is(ErrorKind::notFound)) {             \
    GTEST_SKIP() << "built without dicts/" << (lang) << "_freq.txt"; \
  }                                                                  \
  ASSERT_FALSE(builtInDict(lang).failed()) << builtInDict(lang).error.text()

TEST(BuiltInRussianList, HoldsRankedDictionaryForms) {
  SKIP_WITHOUT_LIST("ru");
  const Dict& dict = builtInDict("ru").value;
  EXPECT_GT(dict.wordCount(), 80'000u);
  for (const char* lemma : {"делать", "книга", "писать", "быть"}) {
    EXPECT_TRUE(dict.containsWord(lemma)) << lemma;
    // The most frequent words lead the list.
    EXPECT_LT(dict.rank(lemma), 5'000) << lemma;
  }
  // Inflected forms are not entries of the list, so containsWord denies them, while has also
  // accepts what morphology leads back to a listed form, as книгу to книга.
  for (const char* form : {"книгу", "делаю", "пишу"}) {
    EXPECT_FALSE(dict.containsWord(form)) << form;
    EXPECT_TRUE(dict.has(form)) << form;
  }
  for (const char* letter : {"и", "в", "я", "с", "а", "к", "у", "о"}) {
    EXPECT_TRUE(dict.containsWord(letter)) << letter;
  }
  EXPECT_FALSE(dict.containsWord("ж"));
}

TEST(BuiltInRussianList, FuzzyFindMeetsAnInsertionBeforeTheDeletion) {
  SKIP_WITHOUT_LIST("ru");
  const Dict& dict = builtInDict("ru").value;
  // привет is one deletion away from приветт, but insertions come first
  // and the morphology accepts one of them.
  ASSERT_FALSE(dict.has("приветт"));
  const std::optional<std::string> found = dict.fuzzyFind("приветт");
  ASSERT_TRUE(found.has_value());
  // приветт has 7 code points, so 8 proves an insertion; deleting a letter would leave 6 and
  // replacing one would keep 7.
  EXPECT_EQ(utf8::countCodePoints(*found), 8u);
  EXPECT_TRUE(dict.has(*found));
  // On the Russian layout keyboard comes out as лунищфкв, which no fuzzy edit may turn into a
  // word.
  EXPECT_FALSE(dict.fuzzyFind(layout::kEnglishRussian.toOther("keyboard")).has_value());
}

TEST(BuiltInEnglishList, HoldsCommonLowerCaseWords) {
  SKIP_WITHOUT_LIST("en");
  const Dict& dict = builtInDict("en").value;
  EXPECT_GT(dict.wordCount(), 8'000u);
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    EXPECT_TRUE(dict.containsWord(std::string(1, letter))) << letter;
  }
  for (const char* word : {"hello", "the", "this", "there"}) {
    EXPECT_TRUE(dict.containsWord(word)) << word;
  }
}

TEST(BuiltInLists, DetectorCorrectsCommonWordsBothWays) {
  SKIP_WITHOUT_LIST("ru");
  SKIP_WITHOUT_LIST("en");
  Detector detector(builtInDict("ru").value, builtInDict("en").value);
  struct Case {
    std::string word;
    bool wrong;
    std::string converted;
    char32_t trailing;
  };
  // The comma and dot keys type б and ю on the Russian layout, so a tail may be a letter or
  // punctuation. ghbdtn, would read приветб, no word, so the comma is split off into trailing;
  // ltkf. reads делаю, so its dot is converted and trailing stays 0. A word that is not wrong
  // reports no trailing character either, as this, shows.
  const Case cases[] = {
      {"ghbdtn", true, "привет", 0}, {"ghbdtn,", true, "привет", U','}, {"ltkf.", true, "делаю", 0},
      {"руддщ", true, "hello", 0},   {"hello", false, "", 0},           {"this,", false, "", 0},
      {"there.", false, "", 0},      {"привет", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const CheckResult result = detector.checkWithTrailingPunct(c.word);
    EXPECT_EQ(result.wrong, c.wrong);
    EXPECT_EQ(result.converted, c.converted);
    EXPECT_EQ(result.trailing, c.trailing);
  }
}

}  // namespace
}  // namespace tavo::detect
