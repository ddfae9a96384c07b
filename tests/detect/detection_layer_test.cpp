#include "detect/rules/detection_layer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "detect/detector.h"
#include "detect/lists/dict.h"
#include "detect/lists/english_words.h"
#include "detect/lists/technical_tokens.h"
#include "detect/models/char_model.h"
#include "tests/detect/built_in_lists.h"
#include "unicode/utf8.h"

namespace tavo::detect {
namespace {

using testing::builtInDict;
using testing::makeBuiltInDetector;
using testing::shownAfterCheck;

#define SKIP_WITHOUT_LISTS()                                      \
  if (builtInDict("ru").failed() || builtInDict("en").failed()) { \
    GTEST_SKIP() << "built without the word lists";               \
  }                                                               \
  ASSERT_FALSE(loadCharModel("ru").failed()) << loadCharModel("ru").error.text()

struct LayerCase {
  const char* why;
  std::vector<std::string> typed;  // one text, word by word
  std::vector<std::string> shown;  // what each word becomes by default
  // What the dictionary rules alone make of the last word; empty: the same.
  std::string strict = {};
};

// Each row types its words into a fresh detector of each kind.
void runCases(const std::vector<LayerCase>& cases) {
  for (const LayerCase& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_EQ(c.typed.size(), c.shown.size());
    const std::unique_ptr<Detector> layered = makeBuiltInDetector(true);
    const std::unique_ptr<Detector> strict = makeBuiltInDetector(false);
    std::string strictLast;
    for (std::size_t i = 0; i < c.typed.size(); ++i) {
      EXPECT_EQ(shownAfterCheck(c.typed[i], layered->checkWithTrailingPunct(c.typed[i])),
                c.shown[i])
          << c.typed[i];
      strictLast = shownAfterCheck(c.typed[i], strict->checkWithTrailingPunct(c.typed[i]));
    }
    if (!c.strict.empty()) {
      EXPECT_EQ(strictLast, c.strict) << "strict: " << c.typed.back();
    }
  }
}

TEST(DetectionLayerTest, PunctuationSplit) {
  SKIP_WITHOUT_LISTS();
  runCases({
      {"Cyrillic word judged without its full stop", {"ше."}, {"it."}, "ше."},
      {"... and without its comma, the English question mark's key", {"ыфшв,"}, {"said?"}, "ыфшв,"},
      {"... and without kept punctuation", {"руддщ!"}, {"hello!"}},
      {"English word with a full stop stays", {"it."}, {"it."}},
      {"English word with a comma stays", {"said,"}, {"said,"}},
      {"English word after an opening bracket stays", {"[the"}, {"[the"}},
      {"abbreviation before a full stop stays", {"vs."}, {"vs."}},
      {"English punctuation typed on ЙЦУКЕН arrives as letters", {"нщгю"}, {"you."}, "нщгю"},
      {"... a comma as б", {"ыфшвб"}, {"said,"}},
      {"... but a Russian word stays", {"шею"}, {"шею"}},
      {"the rules still convert a Russian word", {"ghbdtn"}, {"привет"}},
      {"... and split its punctuation", {"ghbdtn,"}, {"привет,"}},
  });
}

// A sentence typed on the wrong layout brings the punctuation of the keys
// of the layout that was active: each key converts as the other layout
// types it, until the text shows its punctuation typed right.
TEST(DetectionLayerTest, PunctuationConvertsByItsKeys) {
  SKIP_WITHOUT_LISTS();
  runCases({
      {"the full stop's key", {"ghbdtn/"}, {"привет."}},
      {"the comma's key", {"vbh?"}, {"мир,"}, "мир?"},
      {"the question mark's key", {"nfr&"}, {"так?"}, "так."},
      {"the colon's key", {"ntcn^"}, {"тест:"}, "тест,"},
      {"the semicolon's key", {"ldf$"}, {"два;"}, "два%"},
      {"quotes on both sides", {"@ghbdtn@"}, {"\"привет\""}},
      {"English question mark typed on the Russian layout", {"руддщ,"}, {"hello?"}},
      {"an initial after Russian text", {"ghbdtn", "F/"}, {"привет", "А."}},
      {"a comma typed right shows the text's punctuation typed right",
       {"ghbdtn,", "vbh?"},
       {"привет,", "мир?"}},
      {"... and so does an English full stop", {"руддщ.", "цщкдв,"}, {"hello.", "world,"}},
      {"one slash does not overturn what the text showed",
       {"ghbdtn,", "vbh,", "ghbdtn,", "vbh,", "ghbdtn/"},
       {"привет,", "мир,", "привет,", "мир,", "привет/"}},
      {"... and a word kept shows nothing", {"ghbdtn/", "hello?"}, {"привет.", "hello?"}},
  });
}

// English typed on the Russian layout key by key: its full stops, commas
// and colons arrive as ю, б and Ж, and in English text the English reading
// wins.
TEST(DetectionLayerTest, EnglishTypedKeyByKey) {
  SKIP_WITHOUT_LISTS();
  runCases({
      {"it. is шею, a Russian word, in English text", {"руддщ", "шею"}, {"hello", "it."}},
      {"... which stays in Russian text", {"привет", "шею"}, {"привет", "шею"}},
      {"... and alone", {"шею"}, {"шею"}},
      {"an opening quote before a short word", {"руддщ", "ЭШа"}, {"hello", "\"If"}},
      {"an initial with its full stop's key", {"руддщ", "Ою"}, {"hello", "J."}},
      {"... not in Russian text", {"привет", "Ою"}, {"привет", "Ою"}},
      {"a name before its comma, judged by the models", {"руддщ", "Ызщслб"}, {"hello", "Spock,"}},
      {"a Russian word before б stays", {"руддщ", "хлеб"}, {"hello", "хлеб"}},
      {"contractions", {"Шэдд", "вщтэе", "Шэь"}, {"I'll", "don't", "I'm"}},
  });
}

// Where the installed Russian layout puts its punctuation elsewhere, its
// keys convert.
TEST(DetectionLayerTest, PunctuationKeysOfTheInstalledLayout) {
  SKIP_WITHOUT_LISTS();
  const std::unique_ptr<Detector> detector = makeBuiltInDetector(true);
  const layout::KeyboardLayout installed =
      layout::KeyboardLayout::read(layout::kStandardRussian, [](std::uint8_t key) {
        return key == 0xBF ? std::optional<layout::KeyCaps>({U',', U'.'}) : std::nullopt;
      });
  detector->setPunctuationConversion(layout::PunctuationConversion(layout::kUsEnglish, installed));
  EXPECT_EQ(shownAfterCheck("ghbdtn/", detector->checkWithTrailingPunct("ghbdtn/")), "привет,");
  EXPECT_EQ(shownAfterCheck("vbh?", detector->checkWithTrailingPunct("vbh?")), "мир.");
}

TEST(DetectionLayerTest, CharacterModelJudgesWordsNoListKnows) {
  SKIP_WITHOUT_LISTS();
  runCases({
      {"Russian surname typed on QWERTY", {"Kfhjiaerj"}, {"Ларошфуко"}, "Kfhjiaerj"},
      {"English name typed on ЙЦУКЕН", {"дштгч"}, {"linux"}, "дштгч"},
      {"an unknown English-looking word stays", {"knghtbrd"}, {"knghtbrd"}},
      {"an unknown Russian word typed right stays", {"Ларошфуко"}, {"Ларошфуко"}},
      {"initials and a surname joined by full stops", {"F.Rheukjd"}, {"А.Круглов"}, "F.Rheukjd"},
      {"a host name stays", {"www.example.com"}, {"www.example.com"}},
      {"initials alone stay", {"U.S."}, {"U.S."}},
      {"camelCase stays", {"iPhone"}, {"iPhone"}},
      {"mixed scripts stay", {"cлабый"}, {"cлабый"}},
  });
}

TEST(DetectionLayerTest, ContextDecidesShortWords) {
  SKIP_WITHOUT_LISTS();
  runCases({
      {"rank override in English text", {"руддщ", "рук"}, {"hello", "her"}, "рук"},
      {"no override in Russian text", {"привет", "рук"}, {"привет", "рук"}},
      {"capital one-letter word in Russian text", {"ghbdtn", "D"}, {"привет", "В"}, "D"},
      {"ф is a in English text", {"руддщ", "ф"}, {"hello", "a"}, "ф"},
      {"Ш is I in English text", {"руддщ", "Ш"}, {"hello", "I"}, "Ш"},
      {"a lone Cyrillic letter is English after English typed on ЙЦУКЕН",
       {"руддщ", "т"},
       {"hello", "n"}},
      {"a lone c stays after English", {"hello", "c"}, {"hello", "c"}},
      {"a lone c stays after Russian typed on the Russian layout",
       {"привет", "c"},
       {"привет", "c"},
       "с"},
      {"a lone c is с after Russian typed on QWERTY", {"ghbdtn", "c"}, {"привет", "с"}},
      {"an initial in Russian text", {"ghbdtn", "F."}, {"привет", "А."}},
      {"an initial in English text", {"руддщ", "Т."}, {"hello", "N."}},
      {"a short Cyrillic non-word stays in Russian text", {"привет", "ем"}, {"привет", "ем"}},
      {"a repeated letter that is a word", {"tt"}, {"ее"}, "tt"},
  });
}

TEST(DetectionLayerTest, CapitalisedLatinWordsNeedStrongEvidence) {
  SKIP_WITHOUT_LISTS();
  runCases({
      {"acronym", {"IBM"}, {"IBM"}},
      {"acronym among English words", {"hello", "NT"}, {"hello", "NT"}},
      {"name", {"Jim"}, {"Jim"}},
      {"a listed Russian word typed with Caps Lock", {"GHBDTN"}, {"ПРИВЕТ"}},
      {"a capitalised listed word", {"Ghbdtn"}, {"Привет"}},
  });
}

// Rarer English words and names (the longer English list) stay among
// English words, but an English word or two in Russian text are terms
// typed on purpose, after which the same letters are still Russian.
TEST(DetectionLayerTest, RarerEnglishWordsStayAmongEnglishWords) {
  SKIP_WITHOUT_LISTS();
  if (loadEnglishWords().failed()) GTEST_SKIP() << "built without the longer English list";
  runCases({
      {"an archaic word", {"and", "so", "do", "ye"}, {"and", "so", "do", "ye"}, "ну"},
      {"a name", {"as", "said", "Mr.", "Dyer"}, {"as", "said", "Mr.", "Dyer"}, "Внук"},
      {"a listed word before a full stop's key that is a Russian letter",
       {"he", "has", "the", "pelt."},
       {"he", "has", "the", "pelt."},
       "зудею"},
      {"after English words in Russian text",
       {"ghbdtn", "Windows", "Vista", "ye"},
       {"привет", "Windows", "Vista", "ну"}},
      {"at the start of a text", {"ye"}, {"ну"}},
      {"after Russian typed on QWERTY", {"ghbdtn", "vbh", "ye"}, {"привет", "мир", "ну"}},
  });
}

// Program names and acronyms typed among correctly typed words stay; the
// list never holds back a Russian word typed on the wrong layout.
TEST(DetectionLayerTest, TechnicalTokensStayAsTyped) {
  SKIP_WITHOUT_LISTS();
  ASSERT_FALSE(loadTechnicalTokens().failed()) << loadTechnicalTokens().error.text();
  runCases({
      {"a protocol name", {"ntp"}, {"ntp"}, "тез"},
      {"a firmware acronym", {"uefi"}, {"uefi"}, "гуаш"},
      {"with punctuation after it", {"vfat,"}, {"vfat,"}, "мафе,"},
      {"an acronym's plural", {"EPs."}, {"EPs."}, "УЗы."},
      {"a plural of a listed token", {"rfcs"}, {"rfcs"}, "касы"},
      {"in Russian text",
       {"файл", "ntp,", "uefi", "и", "IDs"},
       {"файл", "ntp,", "uefi", "и", "IDs"}},
      {"after a word converted to Russian the letters are Russian too",
       {"ghbdtn", "ntp"},
       {"привет", "тез"}},
      {"frequent Russian words are no tokens", {"dfc", "ye"}, {"вас", "ну"}},
      {"a Russian plural in capitals is no acronym", {"GHBDTN", "Ntcns"}, {"ПРИВЕТ", "Тесты"}},
  });
}

TEST(DetectionLayerTest, TitlesAndTrailingLetters) {
  SKIP_WITHOUT_LISTS();
  runCases({
      {"title typed on ЙЦУКЕН", {"Ьк."}, {"Mr."}, "Ьк."},
      {"х typed on [ ends a known word", {"yb["}, {"них"}},
      {"capital typed with Shift on a punctuation key", {"\"nj"}, {"Это"}},
      {"... with its trailing comma", {"<ju,"}, {"Бог,"}},
      {"the key is an opening quote before other words", {"\"ghbdtn"}, {"\"привет"}},
      {"... and before English", {"\"hello"}, {"\"hello"}},
      {"... and before a capitalised word, judged alone", {"\"Nj", "\"Nb,"}, {"\"То", "\"Nb,"}},
      {"... but before capitals it is the capital of a word in capitals", {"\"NJ"}, {"ЭТО"}},
      {"... unless a short acronym in brackets among English words",
       {"in", "the", "log", "<JUF"},
       {"in", "the", "log", "<JUF"}},
      {"... and two English words make no English text",
       {"the", "log", "<JUF"},
       {"the", "log", "БОГА"}},
  });
}

// The morphology accepts some readings by their endings alone; one that
// Russian spelling never writes converts nothing.
TEST(DetectionLayerTest, ReadingsRussianNeverSpellsStay) {
  SKIP_WITHOUT_LISTS();
  runCases({
      {"a soft sign after a vowel", {"vem,"}, {"vem,"}, "муь,"},
      {"... capitalised, among English words", {"hello", "Xem,"}, {"hello", "Xem,"}},
      {"a reading spelled right still converts", {"ghbdtn", "ujhjl,"}, {"привет", "город,"}},
  });
}

TEST(DetectionLayerTest, CurlyApostrophes) {
  SKIP_WITHOUT_LISTS();
  runCases({
      {"a contraction stays in Russian text typed on QWERTY",
       {"ghbdtn", "don’t"},
       {"привет", "don’t"}},
      {"... with its full stop", {"ghbdtn", "don’t."}, {"привет", "don’t."}},
      {"a name stays", {"O’Brien"}, {"O’Brien"}},
      {"a possessive stays", {"dogs’"}, {"dogs’"}},
      {"a closing apostrophe after a word typed on QWERTY", {"ghbdtn’"}, {"привет’"}},
      {"... after its comma", {"ghbdtn,’"}, {"привет,’"}},
      {"a lone apostrophe", {"’"}, {"’"}},
  });
}

TEST(DetectionLayerTest, CustomWordsComeFirst) {
  SKIP_WITHOUT_LISTS();
  const std::unique_ptr<Detector> detector = makeBuiltInDetector(true);
  detector->setCustomWords(std::make_shared<const CustomWordSet>(parseCustomDict("дштгч\n")));
  EXPECT_EQ(shownAfterCheck("дштгч", detector->checkWithTrailingPunct("дштгч")), "дштгч");
}

TEST(DetectionLayerTest, OneLetterWordsTheLayerTakes) {
  for (const char32_t c : {U'D', U'F', U'B', U'ф', U'Ф', U'Ш', U'т'}) {
    EXPECT_TRUE(isLayerOneLetterWord(c)) << utf8::encode(c);
  }
  // The rules' own lower-case letters, Russian words and non-letters.
  for (const char32_t c : {U'd', U'A', U'I', U'и', U'В', U'ж', U'.', U'1'}) {
    EXPECT_FALSE(isLayerOneLetterWord(c)) << utf8::encode(c);
  }
}

// Checks on two threads, one of which also publishes custom word sets and
// reads the language context: under ThreadSanitizer this shows a race, or
// a lock order between the layer and the rules that could deadlock.
TEST(DetectionLayerTest, ChecksRunWhileCustomWordsChange) {
  SKIP_WITHOUT_LISTS();
  const std::unique_ptr<Detector> detector = makeBuiltInDetector(true);
  const auto custom = std::make_shared<const CustomWordSet>(parseCustomDict("дштгч\n"));
  std::atomic<bool> done{false};
  std::thread publisher([&] {
    for (int i = 0; !done; ++i) {
      detector->setCustomWords(i % 2 == 0 ? custom : nullptr);
      static_cast<void>(detector->languageContext());
      EXPECT_FALSE(detector->checkWithTrailingPunct("hello").wrong);
    }
  });
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(shownAfterCheck("ghbdtn", detector->checkWithTrailingPunct("ghbdtn")), "привет");
    const std::string name = shownAfterCheck("дштгч", detector->checkWithTrailingPunct("дштгч"));
    EXPECT_TRUE(name == "дштгч" || name == "linux") << name;
  }
  done = true;
  publisher.join();
}

}  // namespace
}  // namespace tavo::detect

namespace tavo::detect {
namespace {

// Latin words joined to code by the characters typed around them stay,
// however Russian their letters read (ghbdtn is привет, ljv is дом); the
// same words with spaces around them convert, and so do they for the
// dictionary rules, which never read the characters around a word.
// A word kept on the Russian layout makes a weak reading of the next Latin
// word a term typed so on purpose, but only while the text goes on there:
// after a click or another program the word before is not the one on
// screen, and the layout may be another window's.
TEST(DetectionLayerTest, MovedContextForgetsTheWordBefore) {
  SKIP_WITHOUT_LISTS();
  const std::unique_ptr<Detector> detector = makeBuiltInDetector(true);
  EXPECT_FALSE(detector->checkWithTrailingPunct("мама").wrong);
  EXPECT_FALSE(detector->checkWithTrailingPunct("kfvgjq").wrong)
      << "right after a word typed on the Russian layout";

  EXPECT_FALSE(detector->checkWithTrailingPunct("мама").wrong);
  detector->resetTransientContext();
  EXPECT_EQ(shownAfterCheck("kfvgjq", detector->checkWithTrailingPunct("kfvgjq")), "лампой");
}

TEST(DetectionLayerTest, WordsJoinedToCodeStay) {
  SKIP_WITHOUT_LISTS();
  struct Typed {
    std::string word;
    WordEdges edges;
  };
  const struct {
    const char* why;
    std::vector<Typed> typed;  // one text, word by word
    std::string shown;         // what the last word becomes by default
  } cases[] = {
      {"part of an identifier", {{"ghbdtn", {U'_', U'x', U' '}}}, "ghbdtn"},
      {"a call", {{"ghbdtn", {U' ', U'=', U'('}}}, "ghbdtn"},
      {"a long option", {{"ghbdtn", {U'-', U'-', U' '}}}, "ghbdtn"},
      {"a path component after a kept one",
       {{"usr/", {U'/', 0, U'/'}}, {"ljv/", {U'/', U'r', U'/'}}},
       "ljv/"},
      {"the same letters between spaces", {{"ghbdtn", {U' ', U'.', U' '}}}, "привет"},
      {"a Russian sentence on QWERTY whose full stop is the slash",
       {{"ghbdtn/", {U' ', 0, U'/'}}, {"ljv", {U'/', U'/', U' '}}},
       "дом"},
      {"a lone slash before a word after a converted one",
       {{"ghbdtn", {0, 0, U'/'}}, {"ljv", {U'/', U'n', U' '}}},
       "дом"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const std::unique_ptr<Detector> layered = makeBuiltInDetector(true);
    const std::unique_ptr<Detector> strict = makeBuiltInDetector(false);
    const std::unique_ptr<Detector> strictWithoutEdges = makeBuiltInDetector(false);
    for (std::size_t i = 0; i < c.typed.size(); ++i) {
      const Typed& t = c.typed[i];
      const std::string layeredShown =
          shownAfterCheck(t.word, layered->checkWithTrailingPunct(t.word, t.edges));
      if (i + 1 == c.typed.size()) {
        EXPECT_EQ(layeredShown, c.shown);
      }
      EXPECT_EQ(shownAfterCheck(t.word, strict->checkWithTrailingPunct(t.word, t.edges)),
                shownAfterCheck(t.word, strictWithoutEdges->checkWithTrailingPunct(t.word)))
          << "the dictionary rules ignore the edges: " << t.word;
    }
  }
}

}  // namespace
}  // namespace tavo::detect
