#include "engine/word_replacement.h"

#include <gtest/gtest.h>

#include <string>

#include "detect/detector.h"

namespace tavo {
namespace {

struct ReplacementCase {
  const char* why;
  std::string word;
  detect::CheckResult verdict;
  std::int64_t deleteChars;
  std::string text;
  bool typesBoundary;
};

TEST(WordReplacement, ErasesOnlyWhatIsOnScreenAndTypesTheEndingOnce) {
  const ReplacementCase cases[] = {
      {"plain word", "ghbdtn", {true, "привет", 0}, 6, "привет", true},
      {"code points, not bytes", "руддщ", {true, "hello", 0}, 5, "hello", true},
      {"trailing punctuation key is on screen",
       "ghbdtn,",
       {true, "привет", U','},
       7,
       "привет,",
       true},
      {"shifted digit symbol stands for its Russian symbol",
       "ghbdtn^",
       {true, "привет", U','},
       7,
       "привет,",
       true},
      {"! being typed is the trailing character",
       "ghbdtn!",
       {true, "привет", U'!'},
       6,
       "привет!",
       false},
      {"? converted with the word", "руддщ?", {true, "hello?", 0}, 5, "hello?", false},
      {"conversion without the ? being typed", "ghbdtn?", {true, "привет", 0}, 6, "привет?", false},
      {"the slash being typed, converted by its key",
       "ghbdtn/",
       {true, "привет", U'.'},
       6,
       "привет.",
       false},
  };
  for (const ReplacementCase& c : cases) {
    SCOPED_TRACE(c.why);
    const WordReplacement r = replacementForWrongWord(c.word, c.verdict);
    EXPECT_EQ(r.deleteChars, c.deleteChars);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.typesBoundary, c.typesBoundary);
  }
}

TEST(WordReplacement, AtEnterTheWholeWordIsOnScreen) {
  const ReplacementCase cases[] = {
      {"plain word", "ghbdtn", {true, "привет", 0}, 6, "привет", true},
      {"trailing punctuation", "ghbdtn,", {true, "привет", U','}, 7, "привет,", true},
  };
  for (const ReplacementCase& c : cases) {
    SCOPED_TRACE(c.why);
    const WordReplacement r = replacementAtEnter(c.word, c.verdict);
    EXPECT_EQ(r.deleteChars, c.deleteChars);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.typesBoundary, c.typesBoundary);
  }
}

}  // namespace
}  // namespace tavo
