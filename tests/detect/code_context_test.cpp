/*
 * Checks when a word typed in Latin letters counts as part of code, a path or a command option,
 * judged from the characters next to it. Each table row goes straight to isCodeContext with no
 * detector involved, so the rows are independent of one another. Many rows come in pairs that
 * differ in one respect and expect opposite answers.
 */
#include "detect/rules/code_context.h"

#include <gtest/gtest.h>

#include "unicode/utf8.h"

namespace tavo::detect {
namespace {

TEST(CodeContextTest, CharactersAroundTheWordJoinItToCode) {
  const struct {
    const char* why;
    const char* word;
    // In order: the character just before the word, the one before that, and the one just after; 0
    // stands for no character.
    WordEdges edges;
    // Matters for marks that also occur in ordinary text. After a dash that follows a letter, "nj"
    // is not code when this is false, but "ns" is code when it is true.
    bool afterKeptLatin;
    bool code;
  } cases[] = {
      {"an underscore before", "len", {U'_', U'f', U' '}, false, true},
      {"an underscore after", "buf", {U' ', 0, U'_'}, false, true},
      {"a capitalised part of a constant", "NONBLOCK", {U'_', U'O', U' '}, false, true},
      {"a call", "memcpy", {U' ', U',', U'('}, false, true},
      {"a long option", "verbose", {U'-', U'-', U' '}, false, true},
      {"a single dash joins Russian words too (где-то)", "nj", {U'-', U't', U' '}, false, false},
      {"... but after a Latin part kept as typed it joins a compound",
       "ns",
       {U'-', U'e', U' '},
       true,
       true},
      {"a short option after a space", "v", {U'-', U' ', U' '}, false, true},
      {"... and after nothing", "rf", {U'-', 0, U' '}, false, true},
      {"a bullet typed without a space", "regbnm", {U'-', U' ', U' '}, false, false},
      {"an absolute path's first component", "usr", {U'/', U' ', U'/'}, false, true},
      {"a key's value", "auto", {U'=', U'r', U' '}, false, true},
      {"an argument of a call", "req", {U'(', U'f', U')'}, false, true},
      {"a word in parentheses", "ghbdtn", {U'(', U' ', U')'}, false, false},
      {"a path component after a kept one", "doc/", {U'/', U'e', U'/'}, true, true},
      {"... its digits count", "lib/", {U'/', U'4', U'/'}, true, true},
      {"a full stop typed on QWERTY after a converted word",
       "ghbdtn",
       {U'/', U'n', U' '},
       false,
       false},
      {"an ellipsis typed on QWERTY", "ghbdtn", {U'/', U'/', U' '}, true, false},
      {"a name after an initial", "Gtnhjd", {U'/', U'F', U' '}, true, false},
      {"a header in angle brackets", "<stdio.h>", {U' ', U' ', U' '}, false, true},
      {"... its closing bracket after the directory", "stat.h>", {U'/', U's', U' '}, false, true},
      {"a word in юр without the brackets", "gtlbr.h", {U' ', U' ', U' '}, false, false},
      {"brackets without a header", "<ljv>", {U' ', U' ', U' '}, false, false},
      {"no characters known around it", "ghbdtn", {}, true, false},
      {"a space on both sides", "ghbdtn", {U' ', U'.', U' '}, true, false},
      {"a Cyrillic word is judged as ever", "руддщ", {U'_', U'a', U'('}, true, false},
      {"a word of both scripts too", "gрив", {U'_', U'a', U'('}, true, false},
      {"nothing typed", "", {U'_', U'a', U'('}, true, false},
  };
  // The slash rows depend on that key being the full stop on the Russian layout: it may be a path
  // separator or the end of a Russian sentence. Words containing Cyrillic letters are not code
  // whatever surrounds them.
  for (const auto& c : cases) {
    EXPECT_EQ(isCodeContext(c.edges, utf8::toCodePoints(c.word), c.afterKeptLatin), c.code)
        << c.why << ": " << c.word;
  }
}

}  // namespace
}  // namespace tavo::detect
