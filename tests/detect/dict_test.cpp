#include "detect/lists/dict.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libstemmer.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "detect/lists/embedded_list_texts.h"
#include "detect/morphology/morphology.h"
#include "detect/morphology/stemmer.h"
#include "detect/text/lower_case.h"
#include "tests/base/test_support.h"
#include "tests/detect/test_dicts.h"
#include "unicode/utf8.h"

namespace tavo::detect {
namespace {

using testing::dictFromText;
using testing::testRussianDict;

TEST(DictLoad, FiltersLinesAndRanksByFirstAcceptedPosition) {
  const Dict dict = dictFromText("ru",
                                 "Нина\n"
                                 "#8212\n"
                                 "quot\n"
                                 "\n"
                                 "  что-то \r\n"
                                 "-то\n"
                                 "НИНА\n"
                                 "12\n"
                                 "два слова\n"
                                 "дом");
  EXPECT_EQ(dict.lang(), "ru");
  EXPECT_EQ(dict.wordCount(), 4u);
  EXPECT_EQ(dict.rank("нина"), 1);
  EXPECT_EQ(dict.rank("что-то"), 2);
  EXPECT_EQ(dict.rank("-то"), 3);
  // The repeated НИНА used up position 4.
  EXPECT_EQ(dict.rank("дом"), 5);
  EXPECT_EQ(dict.rank("Нина"), 0);
  EXPECT_EQ(dict.rank("quot"), 0);
  EXPECT_EQ(dict.rank("#8212"), 0);
  EXPECT_TRUE(dict.containsStem("дом"));
}

TEST(DictLoad, EnglishDropsTheLineOfSpaceSeparatedWords) {
  const Dict& dict = testing::testEnglishDict();
  EXPECT_EQ(dict.wordCount(), 9u);
  EXPECT_FALSE(dict.containsWord("am an as at be by"));
  EXPECT_FALSE(dict.containsWord("am"));
}

TEST(DictLoad, LinesMayTakeUpTo64KibWithTheirLineFeed) {
  const std::string longest(64 * 1024 - 1, 'a');
  const std::string tooLong(64 * 1024, 'b');

  Result<Dict> fits = loadDictFromText("en", longest + "\nz\n");
  EXPECT_FALSE(fits.failed()) << fits.error.text();
  EXPECT_EQ(fits.value.wordCount(), 2u);

  // A last line without a line feed may use the whole 64 KiB.
  Result<Dict> lastLine = loadDictFromText("en", "z\n" + tooLong);
  EXPECT_FALSE(lastLine.failed()) << lastLine.error.text();
  EXPECT_EQ(lastLine.value.wordCount(), 2u);

  // Reading stops at the long line; the words before it stay.
  Result<Dict> stopped = loadDictFromText("en", "z\n" + tooLong + "\ny\n", "dicts/en_freq.txt");
  ASSERT_TRUE(stopped.failed());
  EXPECT_THAT(stopped.error.text(), ::testing::HasSubstr("dicts/en_freq.txt"));
  EXPECT_THAT(stopped.error.text(), ::testing::HasSubstr("line 2"));
  EXPECT_EQ(stopped.value.wordCount(), 1u);
  EXPECT_TRUE(stopped.value.containsWord("z"));
  EXPECT_FALSE(stopped.value.containsWord("y"));
}

TEST(DictLoad, UnknownLanguageIsNotFound) {
  const Result<Dict> loaded = loadDict("de");
  ASSERT_TRUE(loaded.failed());
  EXPECT_TRUE(loaded.error.is(ErrorKind::notFound));
  EXPECT_EQ(loaded.error.text(), "open dicts/de_freq.txt: file does not exist");
}

struct HasCase {
  std::string word;
  bool expected;
  // The word must not share a stem with a listed word, so only the
  // morphology heuristics can find it.
  bool morphologyOnly = false;
};

TEST(DictHas, RussianFindsListedWordsStemsAndInflectedForms) {
  const Dict& dict = testRussianDict();
  const HasCase cases[] = {
      {"книга", true},
      {"Книга", true},
      {"КНИГА", true},
      {"книгу", true},  // stem книг
      {"сказала", true},
      {"покажу", true, true},   // жу leaves пока + зать
      {"попрошу", true, true},  // у leaves попрош, ш → с, + ить
      {"выпущу", true, true},   // у leaves выпущ, щ → ст, + ить
      {"хожу", true, true},     // жу leaves хо, and хоть is listed
      {"еру", true, true},      // у leaves ер, + зать
      {"делаю", true},
      {"ещё", true},
      {"приветт", false},
      {"hello", false},
      {"", false},
  };
  for (const HasCase& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(dict.has(c.word), c.expected);
    if (c.morphologyOnly) {
      EXPECT_FALSE(dict.containsStem(stemWord(c.word, "ru")));
    }
  }
}

TEST(DictHas, InflectionEndingMustLeaveTwoCodePoints) {
  const Dict dict = dictFromText("ru", "рать\nдрать\n");
  EXPECT_TRUE(dict.has("драл"));  // ал leaves др, + ать
  EXPECT_FALSE(dict.has("рал"));  // ал would leave р
}

TEST(DictHas, FoldsYoOnlyInTheLookedUpWord) {
  EXPECT_TRUE(dictFromText("ru", "еж\n").has("ёж"));
  EXPECT_TRUE(dictFromText("ru", "ёж\n").has("ёж"));
  EXPECT_FALSE(dictFromText("ru", "ёж\n").has("еж"));
}

TEST(DictHas, StemsShorterThanThreeCodePointsNeverCount) {
  const Dict dict = dictFromText("en", "going\ncats\n");
  ASSERT_EQ(stemWord("go", "en"), stemWord("going", "en"));
  EXPECT_FALSE(dict.has("go"));
  EXPECT_TRUE(dict.has("Going"));
  EXPECT_TRUE(dict.has("cat"));  // stem cat
}

TEST(DictHas, OnlyRussianFoldsYoAndReadsEndings) {
  constexpr std::string_view kList = "сказать\nеще\n";
  const Dict russian = dictFromText("ru", kList);
  const Dict other = dictFromText("xx", kList);
  EXPECT_TRUE(russian.has("ещё"));
  EXPECT_TRUE(russian.has("сказал"));
  EXPECT_TRUE(other.has("еще"));
  EXPECT_FALSE(other.has("ещё"));
  EXPECT_FALSE(other.has("сказал"));
}

struct FuzzyCase {
  const char* why;
  std::string_view lang;
  std::string_view list;
  std::string word;
  std::optional<std::string> expected;
};

TEST(DictFuzzyFind, TriesInsertionsThenSubstitutionsThenDeletionsInOrder) {
  // A language without stems or morphology shows the order alone; the
  // alphabet is Russian whatever the language.
  const FuzzyCase cases[] = {
      {"earlier insertion position first", "xx", "кота\nбкот\n", "кот", "бкот"},
      {"insertion before substitution", "xx", "кит\nкота\n", "кот", "кота"},
      {"substitution before deletion", "xx", "ко\nкит\n", "кот", "кит"},
      {"alphabet order, ё between е and ж", "xx", "кжт\nкёт\nкет\n", "кот", "кет"},
      {"ё before ж", "xx", "кжт\nкёт\n", "кот", "кёт"},
      {"deletion", "xx", "ко\n", "кот", "ко"},
      {"the candidate keeps the word's case", "xx", "Кота\n", "Кот", "Кота"},
      // The Kelvin sign (three bytes) lower-cases to k (one byte): the edit
      // lands after it all the same, and the word keeps it.
      {"lower case of another length", "xx", "kот\n", "\u212aт", "\u212aот"},
      {"nothing at one edit", "xx", "ко\n", "абвгдежз", std::nullopt},
      {"two edits away", "ru", "привет\n", "пкивед", std::nullopt},
      // Has decides with all its heuristics: коет passes as a form of ко
      // (ending ет), an insertion that comes before the deletion ко.
      {"the first candidate that Has accepts", "ru", "ко\n", "кот", "коет"},
  };
  for (const FuzzyCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(dictFromText(c.lang, c.list).fuzzyFind(c.word), c.expected);
  }
}

// Each thread keeps the last answers; they must stay with the dictionary
// that gave them, also when another takes over a variable.
TEST(DictHas, EveryDictionaryAnswersForItself) {
  const Dict cats = dictFromText("xx", "кот\n");
  const Dict dogs = dictFromText("xx", "пёс\n");
  for (int round = 0; round < 3; ++round) {
    EXPECT_TRUE(cats.has("кот"));
    EXPECT_FALSE(dogs.has("кот"));
    EXPECT_FALSE(cats.has("пёс"));
    EXPECT_TRUE(dogs.has("пёс"));
  }
  Dict reused = dictFromText("xx", "кот\n");
  EXPECT_TRUE(reused.has("кот"));
  reused = dictFromText("xx", "пёс\n");
  EXPECT_FALSE(reused.has("кот"));
  EXPECT_TRUE(reused.has("пёс"));
}

// Lookups take no lock: threads asking at once get the answers one thread
// gets, through every step (list, ё, stems, morphology, fuzzy search).
TEST(DictHas, ThreadsLookUpAtOnce) {
  const Dict dict = dictFromText("ru", "кот\nписать\nёлка\n");
  const std::vector<std::string> words = {"кот",  "КОТАМИ", "пишу",  "елка",
                                          "ёлки", "собака", "пмсать"};
  std::vector<bool> listed;
  for (const std::string& word : words) listed.push_back(dict.has(word));
  EXPECT_THAT(listed, ::testing::ElementsAre(true, true, true, true, true, false, false));
  const std::optional<std::string> fuzzy = dict.fuzzyFind("пмсать");
  EXPECT_EQ(fuzzy, "писать");

  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (std::size_t t = 0; t < wrong.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        for (std::size_t i = 0; i < words.size(); ++i) wrong[t] += dict.has(words[i]) != listed[i];
        wrong[t] += dict.fuzzyFind("пмсать") != fuzzy;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_THAT(wrong, ::testing::Each(0));
}

// fuzzyFind as its contract reads, one Has per candidate in order; the
// real one shares the work of the candidates and must find the same.
std::optional<std::string> firstWordAtOneEdit(const Dict& dict, std::string_view word) {
  std::vector<std::string> codePoints;
  for (std::size_t pos = 0; pos < word.size();) {
    const utf8::Decoded d = utf8::decode(word, pos);
    codePoints.push_back(utf8::encode(d.cp));
    pos += d.length;
  }
  const auto edit = [&](std::size_t from, std::size_t to, std::string_view letter) {
    std::string out;
    for (std::size_t i = 0; i < from; ++i) out += codePoints[i];
    out += letter;
    for (std::size_t i = to; i < codePoints.size(); ++i) out += codePoints[i];
    return out;
  };
  const std::size_t n = codePoints.size();
  for (std::size_t i = 0; i <= n; ++i) {
    for (const std::string_view letter : ruAlphabetUtf8()) {
      if (dict.has(edit(i, i, letter))) return edit(i, i, letter);
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    for (const std::string_view letter : ruAlphabetUtf8()) {
      if (letter != codePoints[i] && dict.has(edit(i, i + 1, letter))) {
        return edit(i, i + 1, letter);
      }
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (dict.has(edit(i, i + 1, {}))) return edit(i, i + 1, {});
  }
  return std::nullopt;
}

TEST(DictFuzzyFind, FindsWhatOneHasPerCandidateFinds) {
  // Listed words, stems and inflected forms, ё in the list and in the
  // words, capitals and an invalid byte.
  const Dict dict = dictFromText("ru", "кот\nписать\nёлка\nтёплый\nдом\n");
  for (const std::string word :
       {"ёлкамм", "ЁЛКАМИХ", "пмсать", "тёплцй", "теплцми", "к\xFFтами", "Писат", "домиками",
        "ыыыыыы", "ёёё", "пищу", "пижут", "пишкт", "домвми"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(dict.fuzzyFind(word), firstWordAtOneEdit(dict, word));
  }
  // Forms of the words with a consonant of the alternations put in each
  // place: words whose one-edit words are reached only through an ending,
  // an alternated consonant (пишу of писать) or a stem before the edit,
  // where they begin no listed word.
  for (const std::string_view base : {"кот", "писа", "ёлк", "тёпл", "дом"}) {
    for (const std::string_view ending : {"у", "ет", "ами", "ешь", "ыми"}) {
      const std::string form = std::string(base) + std::string(ending);
      for (std::size_t pos = 0; pos < form.size(); pos += 2) {
        for (const std::string_view letter : {"ш", "щ", "ж", "ч"}) {
          const std::string word = form.substr(0, pos) + std::string(letter) + form.substr(pos + 2);
          SCOPED_TRACE(word);
          EXPECT_EQ(dict.fuzzyFind(word), firstWordAtOneEdit(dict, word));
        }
      }
    }
  }
  // The one word of пуфу is пущу (of пустить), and вожу (of возить) comes
  // before возу: both through the consonant at the edit. работающими has
  // the stem работа (of работать) before the edit and no ending the rules
  // know.
  const Dict verbs = dictFromText("ru", "пустить\nвозить\nработать\n");
  for (const std::string word : {"пуфу", "вобу", "пуфит", "вобит", "работающфми", "работающимм"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(verbs.fuzzyFind(word), firstWordAtOneEdit(verbs, word));
    EXPECT_EQ(verbs.hasWordAtOneEdit(word), firstWordAtOneEdit(verbs, word).has_value());
  }
}

// The fuzzy search turns most edits away by the image's prefix filter and
// hasWordAtOneEdit tries the edits in another order and stops early; both
// must answer as one Has per candidate does. On the real list, whose stems,
// prefixes and forms are many: words one edit from a listed word or form at
// the start, middle and end; edits in a base before a long ending and in a
// consonant that an alternation replaces; words with ё; long words with
// nothing near.
TEST(DictFuzzyFind, TurnsAwayOnlyWhatHasWouldTurnAway) {
  const Dict& ru = testRussianDict();
  const Dict small = dictFromText("ru", "кот\nписать\nёлка\nтёплый\nдом\n");
  for (const std::string word :
       {"приветт",    "пивет",        "пприивет",    "првет",       "рпивет",
        "приветсвие", "настроенне",   "кгиуктуеуы",  "куафсещкштп", "лтпреикв",
        "ёлкамм",     "ЁЛКАМИХ",      "тёплцй",      "ёёё",         "к\xFFтами",
        "документыы", "ыыыыыыыыыыыы", "работаюшими", "сказолаа",    "пишушими",
        "бегушаяся",  "хожддениями",  "пмсать",      "дрцгими",     ""}) {
    SCOPED_TRACE(word);
    const std::optional<std::string> expected = firstWordAtOneEdit(ru, word);
    EXPECT_EQ(ru.fuzzyFind(word), expected);
    EXPECT_EQ(ru.hasWordAtOneEdit(word), expected.has_value());
    EXPECT_EQ(small.hasWordAtOneEdit(word), firstWordAtOneEdit(small, word).has_value());
  }
}

TEST(DictFuzzyFind, InvalidBytesCountAsOneCodePoint) {
  const Dict dict = dictFromText("ru", "кот\n");
  EXPECT_EQ(dict.fuzzyFind("к\xFFт"), "кот");
}

TEST(AlternateConsonants, AppendsTheAlternativesOfTheFinalConsonant) {
  using Variants = std::vector<std::string>;
  EXPECT_EQ(alternateConsonants("пиш"), (Variants{"пиш", "пис", "пих"}));
  EXPECT_EQ(alternateConsonants("хож"), (Variants{"хож", "хоз", "хог", "ход"}));
  EXPECT_EQ(alternateConsonants("пущ"), (Variants{"пущ", "пуст", "пуск"}));
  EXPECT_EQ(alternateConsonants("бег"), (Variants{"бег", "беж"}));
  EXPECT_EQ(alternateConsonants("аж"), (Variants{"аж", "аз", "аг", "ад"}));
  EXPECT_EQ(alternateConsonants("ма"), (Variants{"ма"}));
  EXPECT_EQ(alternateConsonants("ж"), (Variants{"ж"}));
  EXPECT_EQ(alternateConsonants(""), (Variants{""}));
}

TEST(MatchesDictScript, AllowsTheLanguagesLettersHyphenAndEnglishApostrophe) {
  struct Case {
    std::string word;
    std::string lang;
    bool expected;
  };
  const Case cases[] = {
      {"что-то", "ru", true},
      {"ёж", "ru", true},
      {"hello", "ru", false},
      {"don't", "en", true},
      {"rock-n-roll", "en", true},
      {"привет", "en", false},
      {"a b", "en", false},
      {"x1", "en", false},
      {"пуля'", "ru", false},
      {"любое 1", "xx", true},
      {"", "ru", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word + " " + c.lang);
    EXPECT_EQ(matchesDictScript(c.word, c.lang), c.expected);
  }
}

TEST(StemWord, UsesTheSnowballStemmerOfTheLanguage) {
  EXPECT_EQ(stemWord("книгу", "ru"), "книг");
  EXPECT_EQ(stemWord("ёжиков", "ru"), "ежик");
  EXPECT_EQ(stemWord("going", "en"), "go");
  EXPECT_EQ(stemWord("going", "de"), "");
  EXPECT_EQ(stemWord("", "ru"), "");
}

// Dict::has skips the Russian stemmer when no prefix of the word (ё written
// as е) may be a listed stem, which holds only while the stemmer's stem is
// such a prefix: checked on every listed word and on its forms with each
// inflection ending, and on the letters of the alphabet in odd places.
TEST(StemWord, RussianStemIsPrefixOfTheWordWithYoAsYe) {
  const std::optional<std::string_view> list = embeddedListText("dicts/ru_freq.txt");
  ASSERT_TRUE(list);
  Stemmer stemmer("ru");
  const auto check = [&](const std::string& word) {
    std::string folded = word;
    for (std::size_t pos = folded.find("ё"); pos != std::string::npos; pos = folded.find("ё")) {
      folded.replace(pos, std::string_view("ё").size(), "е");
    }
    const std::string_view stem = stemmer.stem(word);
    EXPECT_TRUE(folded.starts_with(stem)) << word << " stems to " << stem;
    return folded.starts_with(stem);
  };
  const std::vector<std::string> lines = tavo::testing::splitLines(*list);
  for (std::size_t line = 0; line < lines.size(); ++line) {
    const std::string word = lowerSimple(lines[line]);
    ASSERT_TRUE(check(word));
    if (line % 10 != 0) continue;
    for (const std::string_view ending : ruWordEndings())
      ASSERT_TRUE(check(word + std::string(ending)));
  }
  for (const std::string_view letter : ruAlphabetUtf8()) {
    for (const std::string& word : {"ёё" + std::string(letter) + "ёёё", std::string(letter) + "ё",
                                    "нн" + std::string(letter) + "ейшь"}) {
      ASSERT_TRUE(check(word));
    }
  }
}

// The Russian stemmer is this program's own rendering of Snowball's
// algorithm; its stems must be libstemmer's, which compiled the lists'
// stems: compared on every listed word and on its forms with one and two
// inflection endings (which reach every step of the algorithm), on the
// letters in odd places, and on what it leaves to libstemmer.
TEST(StemWord, RussianStemsAreLibstemmers) {
  const std::optional<std::string_view> list = embeddedListText("dicts/ru_freq.txt");
  ASSERT_TRUE(list);
  const std::unique_ptr<sb_stemmer, void (*)(sb_stemmer*)> library(
      sb_stemmer_new("russian", "UTF_8"), sb_stemmer_delete);
  ASSERT_NE(library, nullptr);
  Stemmer stemmer("ru");
  std::size_t differences = 0;
  const auto check = [&](const std::string& word) {
    const sb_symbol* stemmed =
        sb_stemmer_stem(library.get(), reinterpret_cast<const sb_symbol*>(word.data()),
                        static_cast<int>(word.size()));
    ASSERT_NE(stemmed, nullptr);
    const std::string expected(reinterpret_cast<const char*>(stemmed),
                               static_cast<std::size_t>(sb_stemmer_length(library.get())));
    if (stemmer.stem(word) != expected && ++differences <= 20) {
      ADD_FAILURE() << word << " stems to " << stemmer.stem(word) << ", libstemmer " << expected;
    }
  };
  const std::span<const std::string_view> endings = ruWordEndings();
  const std::vector<std::string> lines = tavo::testing::splitLines(*list);
  for (std::size_t line = 0; line < lines.size(); ++line) {
    const std::string word = lowerSimple(lines[line]);
    check(word);
    if (line % 10 != 0) continue;
    for (std::size_t e = 0; e < endings.size(); ++e) {
      check(word + std::string(endings[e]));
      check(word + std::string(endings[(e + line) % endings.size()]) + std::string(endings[e]));
    }
  }
  // Snowball's own endings in runs the inflection list does not make.
  const std::string_view extra[] = {"ившись", "ывшись", "авшись", "ующ", "ивш",
                                    "ост",    "ость",   "ейше",   "ейш", "нн",
                                    "ся",     "сь",     "уйте",   "ешь", "нно"};
  for (const std::string_view letter : ruAlphabetUtf8()) {
    for (const std::string_view tail : extra) {
      check(std::string(letter) + std::string(tail));
      check("ма" + std::string(letter) + "ст" + std::string(tail));
      check("раст" + std::string(letter) + std::string(tail) + "ся");
    }
  }
  // Capitals, Latin letters, digits and a hyphen match no ending and are
  // no vowels; three-byte letters, invalid bytes and very long words go to
  // libstemmer.
  std::string longWord;
  for (int i = 0; i < 120; ++i) longWord += "ма";
  for (const std::string& word :
       std::vector<std::string>{"ДОМАМИ", "Домами", "domами", "дом-ами", "2ами", "ёёё", "ЁЛКАМИ",
                                "ёлками", "ѐлками", "\u212aами", "кот\xFFами", "\xD0", "а", "ь",
                                std::string(200, 'a') + "ами", longWord + "ость"}) {
    check(word);
  }
  EXPECT_EQ(differences, 0u);
}

TEST(RuAlphabet, Utf8FormsAreTheLetters) {
  ASSERT_EQ(ruAlphabetUtf8().size(), ruAlphabet().size());
  for (std::size_t i = 0; i < ruAlphabet().size(); ++i) {
    EXPECT_EQ(ruAlphabetUtf8()[i], utf8::encode(ruAlphabet()[i])) << i;
  }
}

}  // namespace
}  // namespace tavo::detect
