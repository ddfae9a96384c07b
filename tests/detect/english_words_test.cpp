#include "detect/lists/english_words.h"

#include <gtest/gtest.h>

#include "detect/lists/dict.h"
#include "unicode/utf8.h"

namespace tavo::detect {
namespace {

TEST(EnglishWordsTest, ListedWordsOfEitherListWithTheirPunctuation) {
  const EnglishWords words = englishWordsFromText("thee\r\n# a comment line\n\nMoor\nhast\n");
  const Result<Dict> frequent = loadDictFromText("en", "the\nwater\n");
  ASSERT_FALSE(frequent.failed()) << frequent.error.text();
  ASSERT_EQ(words.size(), 3U);

  const struct {
    const char* typed;
    bool listed;
  } cases[] = {
      {"thee", true},   {"Thee", true},    {"THEE", true},     {"moor", true},  // any case
      {"water", true},  {"Water.", true},                       // the frequency list
      {"thee,", true},  {"hast?!", true},  {"hast?!.", false},  // two closing characters at most
      {"\"Moor", true}, {"(thee)", true},  {"'thee", false},   {"[thee", false},
      {"`thee", false},  // keys of Russian letters
      {"thees", false}, {"th-ee", false},  {"thee2", false},   {"", false},
      {"\"", false},    {"waters", false},  // no stems: a listed word exactly
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isListedEnglishWord(words, frequent.value, utf8::toCodePoints(c.typed)), c.listed)
        << c.typed;
  }
  EXPECT_FALSE(isListedEnglishWord(EnglishWords{}, frequent.value, U"thee"));
}

TEST(EnglishWordsTest, BuiltInList) {
  const Result<EnglishWords> words = loadEnglishWords();
  if (words.failed()) GTEST_SKIP() << "built without the list: " << words.error.text();
  // Rarer words and names, never the frequency list's own.
  EXPECT_TRUE(words.value.contains("ye"));
  EXPECT_TRUE(words.value.contains("dyer"));
  EXPECT_FALSE(words.value.contains("the"));
}

}  // namespace
}  // namespace tavo::detect
