#include "detect/dictionary/tail_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "detect/lists/dict.h"
#include "tests/detect/test_dicts.h"

namespace tavo::detect {
namespace {

// A word that no rule reaches from the words of these tests.
std::string fillerWord(std::int64_t n) {
  static constexpr std::string_view kLetters[] = {"б", "в", "г", "д", "з", "к", "л", "м"};
  std::string word = "ъъ";
  for (; n > 0; n /= std::ssize(kLetters)) word += kLetters[n % std::ssize(kLetters)];
  return word;
}

// A Russian list with the given words at the given ranks.
Dict rankedDict(const std::map<std::int64_t, std::string>& words) {
  std::string text;
  const std::int64_t last = words.empty() ? 0 : words.rbegin()->first;
  for (std::int64_t rank = 1; rank <= last; ++rank) {
    const auto it = words.find(rank);
    text += it != words.end() ? it->second : fillerWord(rank);
    text += '\n';
  }
  Dict dict = testing::dictFromText("ru", text);
  EXPECT_EQ(dict.wordCount(), static_cast<std::size_t>(last));
  return dict;
}

TEST(LemmaRank, IsTheBestRankOfTheWordOrItsDictionaryForms) {
  const Dict dict = rankedDict({{3, "зная"},
                                {4, "довать"},
                                {7, "дела"},
                                {9, "дуть"},
                                {12, "рыба"},
                                {20, "знать"},
                                {30, "делать"},
                                {31, "сторожа"}});
  struct Case {
    std::string word;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"дела", 7},     // its own rank
      {"Дела", 7},     //
      {"делаю", 30},   // аю → ать, and ю → ть
      {"знаю", 3},     // every ending is tried: ю → я beats аю → ать
      {"дую", 9},      // ую would leave one code point; ю → ть
      {"рыб", 12},     // б → ба
      {"сторож", 31},  // ж → жа
      {"поэ", 0},      // э has no dictionary forms
      {"привет", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(lemmaRank(dict, c.word), c.expected);
  }
}

TEST(TailIsPunctuation, ComparesThePrefixWithTheFullWordsLemmaByRatio) {
  struct Case {
    const char* why;
    std::map<std::int64_t, std::string> words;
    bool expected;
  };
  const Case cases[] = {
      {"full word listed", {{1, "говор"}, {900, "говорю"}}, false},
      {"no lemma ranked", {{1, "говор"}}, true},
      {"prefix unranked", {{200, "говорить"}}, false},
      {"prefix exactly twenty times as frequent", {{10, "говор"}, {200, "говорить"}}, false},
      {"prefix more than twenty times as frequent", {{10, "говор"}, {201, "говорить"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(tailIsPunctuation(rankedDict(c.words), "говорю", "говор"), c.expected);
  }
}

TEST(QwertyTailIsLetter, HoldsWhenTheWholeWordIsRussianAndItsTailIsNoPunctuation) {
  const Dict& dict = testing::testRussianDict();
  EXPECT_TRUE(qwertyTailIsLetter(dict, "ltkf."));     // делаю
  EXPECT_FALSE(qwertyTailIsLetter(dict, "ghbdtn,"));  // приветб is no word
  EXPECT_TRUE(qwertyTailIsLetter(dict, "to`"));       // ещё is listed
  // ерую is accepted through ерзать, but no dictionary form of it is ranked.
  ASSERT_TRUE(dict.has("ерую"));
  EXPECT_FALSE(qwertyTailIsLetter(dict, "the."));
}

}  // namespace
}  // namespace tavo::detect
