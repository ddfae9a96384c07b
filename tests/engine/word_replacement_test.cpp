/*
 * Checks how a detector verdict on a typed word becomes an edit: how many characters to erase,
 * what to type instead, and whether the boundary key still has to be typed afterwards. The
 * difficulty is the last character, which may be on screen already or may be the key being typed
 * right now. The tables cover a word ended by a boundary key, a word ended by Enter, and the form
 * of the word that is learned.
 */
#include "engine/word_replacement.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "detect/detector.h"

namespace tavo {
inline namespace engine {

namespace {

struct ReplacementCase {
  const char* why;
  std::string word;
  detect::CheckResult verdict;
  // Counted in code points: "руддщ" is 5, though it takes 10 bytes in UTF-8.
  std::int64_t deleteChars;
  std::string text;
  // False when text already ends with the key being typed, which would otherwise appear twice.
  bool typesBoundary;
};

TEST(WordReplacement, ErasesOnlyWhatIsOnScreenAndTypesTheEndingOnce) {
  // In "ше.!" the two letters and the full stop are on screen, so 3 are erased; the "!" is still
  // being typed, so it is only added to the text, giving "it.!".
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
      {"! being typed after a trailing mark on screen",
       "ше.!",
       {true, "it", U'.'},
       3,
       "it.!",
       false},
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

TEST(WordReplacement, WhatIsLearnedIsTheWordWithoutThePunctuationTheCorrectionCarried) {
  // The mark goes whether the verdict holds it as the trailing character, inside the conversion
  // ("руддщ?") or not at all ("ghbdtn?").
  const std::tuple<std::string, detect::CheckResult, std::string> cases[] = {
      {"ghbdtn", {true, "привет", 0}, "ghbdtn"},
      {"ghbdtn,", {true, "привет", U','}, "ghbdtn"},
      {"ghbdtn^", {true, "привет", U','}, "ghbdtn"},
      {"ghbdtn!", {true, "привет", U'!'}, "ghbdtn"},
      {"ghbdtn?", {true, "привет", 0}, "ghbdtn"},
      {"руддщ?", {true, "hello?", 0}, "руддщ"},
      {"ше.!", {true, "it", U'.'}, "ше"},
      // A punctuation key converted as a letter stays.
      {"ltkf,", {true, "делаб", 0}, "ltkf,"},
  };
  for (const auto& [word, verdict, learned] : cases) {
    SCOPED_TRACE(word);
    EXPECT_EQ(learnedWord(word, verdict), learned);
  }
}

TEST(WordReplacement, AtEnterTheWholeWordIsOnScreen) {
  // The Enter is not part of the word or of the new text, so typesBoundary stays true even after a
  // comma.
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
}  // namespace engine
}  // namespace tavo
