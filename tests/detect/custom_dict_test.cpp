/*
 * Covers the user's own word list from its text to its effect on detection. The text is parsed
 * into a set of lower-case words, the set is handed to a detector through a shared pointer, and
 * later checks consult it before the other steps. Those checks also update the detector's language
 * context, so the order of words matters. The last tests replace the set between checks and while
 * checks are running on another thread.
 */
#include "detect/dictionary/custom_dict.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "detect/detector.h"
#include "tests/detect/test_dicts.h"

namespace tavo::detect {
namespace {

// Whitespace is trimmed from both ends only, which also removes the CR of a CR LF ending. A #
// starts a comment only as the first character after trimming, so "c#" is a word. Entries form a
// set, so spellings differing only in case become one.
TEST(ParseCustomDict, OneLowerCaseEntryPerMeaningfulLine) {
  struct Case {
    const char* why;
    std::string text;
    CustomWordSet expected;
  };
  const Case cases[] = {
      {"trimmed and lower-cased", "  Превед  \n", {"превед"}},
      {"comments and empty lines skipped",
       "# comment\n\n   # indented comment\n\t\nслово",
       {"слово"}},
      {"CR LF ends", "one\r\ntwo\r\n", {"one", "two"}},
      {"inner spaces kept", "two  words\n", {"two  words"}},
      {"duplicates collapse", "Word\nword\nWORD\n", {"word"}},
      {"byte-order mark stays", "\xEF\xBB\xBFword\n", {"\xEF\xBB\xBFword"}},
      {"invalid UTF-8 becomes U+FFFD", "a\xFF\n", {"a\xEF\xBF\xBD"}},
      {"# only at the start", "c#\n", {"c#"}},
      {"empty text", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(parseCustomDict(c.text), c.expected);
  }
}

// No value means the character does not count as punctuation after a word. The script is that of
// the typed word: after Latin letters ^ is read as a comma, while after Cyrillic ones it is not
// accepted.
TEST(CustomTrailingPunct, DependsOnTheScript) {
  using layout::Script;
  struct Case {
    Script script;
    char32_t c;
    std::optional<char32_t> expected;
  };
  const Case cases[] = {
      {Script::cyrillic, U'.', U'.'},
      {Script::cyrillic, U'«', U'«'},
      {Script::cyrillic, U'-', U'-'},
      {Script::cyrillic, U'^', std::nullopt},
      {Script::cyrillic, U'ю', std::nullopt},
      {Script::latin, U'^', U','},
      {Script::latin, U'#', U'№'},
      {Script::latin, U'!', U'!'},
      {Script::latin, U',', U','},
      {Script::latin, U'`', U'`'},
      {Script::latin, U'-', std::nullopt},
      {Script::latin, U'/', std::nullopt},
  };
  for (const Case& c : cases) {
    // Traced as a number because streams have no readable output for char32_t.
    SCOPED_TRACE(static_cast<unsigned>(c.c));
    EXPECT_EQ(customTrailingPunct(c.script, c.c), c.expected);
  }
}

struct CustomCase {
  const char* why;
  std::string words;  // custom_dict.txt
  // Words checked first on the same detector, only to set its language context; their results are
  // ignored.
  std::vector<std::string> before;
  std::string word;
  bool wrong;
  std::string converted;
  // The punctuation after the converted word, or 0 when there is none or the word was left as
  // typed.
  char32_t trailing;
  Language context;
};

// The list is installed before any word is checked, so the preceding words are judged with it too.
CheckResult checkWithCustom(Detector& detector, const CustomCase& c) {
  detector.setCustomWords(std::make_shared<const CustomWordSet>(parseCustomDict(c.words)));
  for (const std::string& word : c.before) detector.checkWithTrailingPunct(word);
  return detector.checkWithTrailingPunct(c.word);
}

TEST(CustomStep, CustomWordsOverrideTheDictionaries) {
  const CustomCase cases[] = {
      {"typed as listed", "kubernetes", {}, "kubernetes", false, "", 0, Language::undecided},
      {"typed on the Russian layout",
       "kubernetes",
       {},
       "лгиуктуеуы",
       true,
       "kubernetes",
       0,
       Language::english},
      {"typed on the English layout", "превед", {}, "ghtdtl", true, "превед", 0, Language::russian},
      {"Cyrillic as listed", "превед", {}, "превед", false, "", 0, Language::russian},
      {"any case", "Превед", {}, "ПРЕВЕД", false, "", 0, Language::russian},
      {"kept punctuation", "превед", {}, "ghtdtl!", true, "превед", U'!', Language::russian},
      {"shifted digit symbol", "превед", {}, "ghtdtl^", true, "превед", U',', Language::russian},
      {"Russian-layout full stop", "превед", {}, "превед.", false, "", 0, Language::russian},
      {"Cyrillic word meant as English, with punctuation",
       "hello",
       {},
       "руддщ,",
       true,
       "hello",
       U',',
       Language::english},
      {"listed QWERTY spelling is never converted",
       "ghbdtn",
       {},
       "ghbdtn",
       false,
       "",
       0,
       Language::undecided},
      // ltkf. ends in a letter (делаю), so дела with a full stop is not meant.
      {"letter key is no punctuation", "дела", {}, "ltkf.", true, "делаю", 0, Language::russian},
      {"inner spaces never match", "two words", {}, "two", false, "", 0, Language::undecided},
      {"undecided words go on to the other steps",
       "превед",
       {},
       "ghbdtn",
       true,
       "привет",
       0,
       Language::russian},
      {"comments only: no custom step",
       "# nothing\n",
       {"руддщ"},
       "f",
       false,
       "",
       0,
       Language::english},
  };
  for (const CustomCase& c : cases) {
    SCOPED_TRACE(c.why);
    // A new detector for each row, so that the context compared at the end comes only from that
    // row's words.
    Detector detector(testing::testRussianDict(), testing::testEnglishDict());
    const CheckResult result = checkWithCustom(detector, c);
    EXPECT_EQ(result.wrong, c.wrong);
    EXPECT_EQ(result.converted, c.converted);
    EXPECT_EQ(result.trailing, c.trailing);
    // A Latin word kept because it is listed leaves the context undecided, while a listed Cyrillic
    // word sets it to Russian. In the comments-only row the context is still English from the word
    // before.
    EXPECT_EQ(detector.languageContext(), c.context);
  }
}

// The test dictionaries do not lead to превед, so ghtdtl is converted only while the custom set
// holds that word. A null set brings back the first result, so it acts as no list at all.
TEST(CustomStep, NullSetAndSwapsBetweenChecks) {
  Detector detector(testing::testRussianDict(), testing::testEnglishDict());
  EXPECT_FALSE(detector.checkWithTrailingPunct("ghtdtl").wrong);
  detector.setCustomWords(std::make_shared<const CustomWordSet>(CustomWordSet{"превед"}));
  EXPECT_EQ(detector.checkWithTrailingPunct("ghtdtl").converted, "превед");
  detector.setCustomWords(nullptr);
  EXPECT_FALSE(detector.checkWithTrailingPunct("ghtdtl").wrong);
}

// A check keeps the set it loaded while another thread publishes new ones
// and releases the old; under the sanitizers this shows races and leaks.
TEST(CustomStep, SetsSwapWhileChecksRun) {
  Detector detector(testing::testRussianDict(), testing::testEnglishDict());
  const auto first = std::make_shared<const CustomWordSet>(CustomWordSet{"превед"});
  std::atomic<bool> done{false};
  std::thread publisher([&] {
    for (int i = 0; i < 2000; ++i) {
      // Even rounds publish the set with превед and odd rounds a new set without it, so a check
      // may rightly give either answer.
      detector.setCustomWords(i % 2 == 0 ? first
                                         : std::make_shared<const CustomWordSet>(
                                               CustomWordSet{"kubernetes", std::to_string(i)}));
    }
    done = true;
  });
  int converted = 0;
  while (!done) {
    const CheckResult result = detector.checkWithTrailingPunct("ghtdtl");
    if (result.wrong) {
      // Only the first set can cause a conversion here, so any other text would mean a check had
      // used a damaged or mixed set.
      EXPECT_EQ(result.converted, "превед");
      ++converted;
    }
  }
  publisher.join();
  // Set only after the join, so the publisher cannot replace it. It is needed because the last
  // round, 1999, is odd and leaves a set without превед.
  detector.setCustomWords(first);
  EXPECT_TRUE(detector.checkWithTrailingPunct("ghtdtl").wrong);
}

}  // namespace
}  // namespace tavo::detect
