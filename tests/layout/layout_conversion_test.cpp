/*
 * Checks the English-Russian conversion at three levels: whole strings, single characters, and the
 * lookups that classify keys. String conversions leave an unmapped character in place, while the
 * single-character ones return 0 for it, so the tests read 0 as "no mapping". The expected values
 * are written out by hand, and the loops then compare both directions with each other over wide
 * ranges of code points. The last test builds a second conversion from its own key table, to show
 * that the behaviour comes from the data.
 */
#include "layout/layout_conversion.h"

#include <gtest/gtest.h>

#include <string>

#include "unicode/utf8.h"

namespace tavo::layout {
namespace {

// A row holds a plain function pointer, so the small wrappers below fix the script argument or
// pick the overload, and one loop can run them all.
struct ConversionCase {
  const char* name;
  std::string (*convert)(std::string_view);
  std::string input;
  std::string expected;
};

// A reference to the shared object, so the tests exercise the same tables that other users of
// kEnglishRussian get.
const LayoutConversion& ru = kEnglishRussian;

std::string fromLatin(std::string_view s) {
  return ru.convert(Script::latin, s);
}
// With the script unknown, the text is converted towards English: руддщ becomes hello.
std::string fromUnknown(std::string_view s) {
  return ru.convert(Script::unknown, s);
}
std::string fromCyrillic(std::string_view s) {
  return ru.convert(Script::cyrillic, s);
}
// No script is passed here; the conversion has to choose the direction from the text itself.
std::string byScript(std::string_view s) {
  return ru.convertByScript(s);
}
std::string toOther(std::string_view s) {
  return ru.toOther(s);
}
std::string toEnglish(std::string_view s) {
  return ru.toEnglish(s);
}
// The conversions into a kept buffer, from a buffer that held a longer word.
std::string assignedToOther(std::string_view s) {
  // 25 bytes, more than the 10 of делаю, so a conversion that appended or failed to shorten the
  // buffer would leave old text in the result.
  std::string out = "a longer word held before";
  ru.assignToOther(out, s);
  return out;
}
std::string assignedFromCyrillic(std::string_view s) {
  std::string out = "a longer word held before";
  ru.assignConvert(out, Script::cyrillic, s);
  return out;
}

TEST(LayoutConversion, ConvertsLetterByLetterAndKeepsEverythingElse) {
  // A character without a mapping is copied through: in їжак the ї stays while ж, а and к become
  // ;, f and r. In "Привет, мир" the comma stays too, since a comma is not a Russian letter to be
  // turned back into its key.
  const ConversionCase cases[] = {
      {"lower word", fromLatin, "ghbdtn", "привет"},
      {"capitalised", fromLatin, "Ghbdtn", "Привет"},
      {"mixed case", fromLatin, "GhBdTn", "ПрИвЕт"},
      {"comma key is б", fromLatin, "ntrcn,", "текстб"},
      {"punctuation keys", fromLatin, "[];',.`\\", "хъжэбюёё"},
      {"shifted punctuation keys", fromLatin, "{}:\"<>~", "ХЪЖЭБЮЁ"},
      {"unmapped stay", fromLatin, "a/?|1 2@", "ф/?|1 2@"},
      {"unknown goes back to QWERTY", fromUnknown, "руддщ", "hello"},
      {"cyrillic to QWERTY", fromCyrillic, "Привет, мир", "Ghbdtn, vbh"},
      {"Ё back to tilde", fromCyrillic, "Ёж", "~;"},
      {"ё back to grave accent", fromCyrillic, "ёж", "`;"},
      {"Ukrainian letters are not on the table", fromCyrillic, "їжак", "ї;fr"},
      {"digits and slash unchanged", fromCyrillic, "1/2?", "1/2?"},
      {"empty latin", fromLatin, "", ""},
      {"empty cyrillic", fromCyrillic, "", ""},
      {"by script: Russian", byScript, "руддщ", "hello"},
      {"by script: Latin", byScript, "ghbdtn", "привет"},
      {"by script: digits", byScript, "123", "123"},
      {"by script: mixed maps only the Russian part", byScript, "приvet", "ghbvet"},
      {"by script: Ukrainian only is not Russian", byScript, "ї", "ї"},
      {"by script: tilde to Ё", byScript, "~", "Ё"},
      {"to the other layout", toOther, "ltkf.", "делаю"},
      {"assigned to the other layout", assignedToOther, "ltkf.", "делаю"},
      {"to the English layout", toEnglish, "делаю", "ltkf."},
      {"assigned from Cyrillic", assignedFromCyrillic, "Ёж", "~;"},
      // An invalid byte counts as U+FFFD and comes out as such.
      {"invalid UTF-8", toOther, std::string("g\xFFh", 3), "п\xEF\xBF\xBDр"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = c.convert(c.input);
    EXPECT_EQ(out, c.expected);
    // The conversion is one code point for one code point, even where byte lengths change. The
    // three bytes g, FF, h give three code points, with U+FFFD in the middle.
    EXPECT_EQ(utf8::countCodePoints(out), utf8::countCodePoints(c.input));
  }
}

// Short words are converted on the stack, longer text in the string: both
// whole, at the lengths around the limit, with the most growth there is
// (an invalid byte becomes the three bytes of U+FFFD).
TEST(LayoutConversion, ConvertsTextOfAnyLength) {
  const auto repeat = [](std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out.append(piece);
    return out;
  };
  // 63, 64 and 65 sit on both sides of the limit, and 300 is well past it. The three checks cover
  // different changes of size: at 64 pieces, FF grows from 64 to 192 bytes, q from 64 to 128, and
  // й shrinks from 128 to 64.
  for (const std::size_t n : {1, 63, 64, 65, 300}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(ru.toOther(repeat("\xFF", n)), repeat("\xEF\xBF\xBD", n));
    EXPECT_EQ(ru.toOther(repeat("q", n)), repeat("й", n));
    EXPECT_EQ(ru.toEnglish(repeat("й", n)), repeat("q", n));
  }
}

TEST(LayoutConversion, EveryKeyRoundTripsExceptTheSecondYoKey) {
  for (char32_t key = 0; key < 128; ++key) {
    const char32_t letter = ru.toOther(key);
    // 0 means that the key types no Russian letter, as with a digit or the slash, so there is
    // nothing to convert back.
    if (letter == 0) continue;
    const char32_t back = ru.toEnglish(letter);
    // Both the grave accent and the backslash type ё, but the way back can name one key, and that
    // is the grave accent.
    if (key == U'\\') {
      EXPECT_EQ(back, U'`');
    } else {
      EXPECT_EQ(back, key) << "key U+" << std::hex << static_cast<unsigned>(key);
    }
  }
}

// Every Russian letter, in both cases, can be typed from the QWERTY keys,
// and no key stands for anything else.
TEST(LayoutTables, EveryRussianLetterHasItsKeyAndNoKeyAnythingElse) {
  const std::u32string_view alphabet =
      U"абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";
  // First direction: each of the 66 letters must have an ASCII key that gives exactly that letter
  // back, including its case.
  for (const char32_t letter : alphabet) {
    const char32_t key = ru.toEnglish(letter);
    ASSERT_NE(key, 0U) << "no key for U+" << std::hex << static_cast<unsigned>(letter);
    EXPECT_LT(key, 128U);
    EXPECT_EQ(ru.toOther(key), letter) << "U+" << std::hex << static_cast<unsigned>(letter);
  }
  // Second direction: runs over the whole Unicode range, so a stray mapping from a non-ASCII
  // character, or to something outside the alphabet, would show up.
  for (char32_t key = 0; key < 0x110000; ++key) {
    const char32_t letter = ru.toOther(key);
    if (letter == 0) continue;
    EXPECT_LT(key, 128U);
    EXPECT_NE(alphabet.find(letter), std::u32string_view::npos)
        << "key U+" << std::hex << static_cast<unsigned>(key);
  }
}

TEST(LayoutScript, DetectsTheFirstLatinOrCyrillicCodePoint) {
  // The first letter of either script decides, and what comes before it is skipped: in αbг the
  // Greek α is passed over and b makes it Latin. Letters beyond the basic alphabets count too,
  // such as ÿ for Latin and ї for Cyrillic.
  const std::pair<std::string, Script> cases[] = {
      {"123abc", Script::latin}, {"1и", Script::cyrillic},      {"?!", Script::unknown},
      {"", Script::unknown},     {"ї", Script::cyrillic},       {"αβγ", Script::unknown},
      {"αbг", Script::latin},    {"-привет", Script::cyrillic}, {"\xFF", Script::unknown},
      {"ÿ", Script::latin},
  };
  for (const auto& [text, script] : cases) {
    EXPECT_EQ(detectScript(text), script) << text;
  }
  EXPECT_EQ(scriptName(Script::latin), "latin");
  EXPECT_EQ(scriptName(Script::cyrillic), "cyrillic");
  EXPECT_EQ(scriptName(Script::unknown), "unknown");
}

// Narrower than detectScript: ї is Cyrillic there, but does not count here because it is not a
// Russian letter.
TEST(LayoutScript, HasCyrillicMeansRussianLetter) {
  EXPECT_TRUE(hasCyrillic("abcЁ"));
  EXPECT_TRUE(hasCyrillic("ё"));
  EXPECT_TRUE(hasCyrillic("xя"));
  EXPECT_FALSE(hasCyrillic("їєґ"));
  EXPECT_FALSE(hasCyrillic("hello"));
  EXPECT_FALSE(hasCyrillic(""));
}

TEST(LayoutLookups, AnswerMembershipAndValues) {
  const std::pair<char32_t, char32_t> oneLetter[] = {
      {U'f', U'а'}, {U'd', U'в'}, {U'j', U'о'}, {U'r', U'к'},
      {U'c', U'с'}, {U'z', U'я'}, {U'b', U'и'}, {U'e', U'у'},
  };
  // The argument is the Latin key and the result is the Russian word it types: f gives а. The key
  // a gives 0 below, since its letter ф is not in the list of words.
  for (const auto& [typed, word] : oneLetter) EXPECT_EQ(ru.oneLetterWord(typed), word);
  EXPECT_EQ(ru.oneLetterWord(U'F'), 0U);  // looked up exactly as typed
  EXPECT_EQ(ru.oneLetterWord(U'a'), 0U);

  // A result can itself be a key in this table: $ gives %, and % gives :. Looking up a result
  // again would therefore change it a second time.
  const std::pair<char32_t, char32_t> shifted[] = {
      {U'@', U'"'}, {U'#', U'№'}, {U'$', U'%'}, {U'%', U':'},
      {U'^', U','}, {U'&', U'.'}, {U'*', U';'},
  };
  for (const auto& [typed, symbol] : shifted) EXPECT_EQ(ru.shiftedDigitSymbol(typed), symbol);
  EXPECT_EQ(ru.shiftedDigitSymbol(U'!'), 0U);
  EXPECT_EQ(ru.shiftedDigitSymbol(U'('), 0U);

  EXPECT_TRUE(isKeptPunct(U'!'));
  EXPECT_TRUE(isKeptPunct(U'?'));
  EXPECT_FALSE(isKeptPunct(U'.'));
}

// The classes of the English layout's characters are read off the tables:
// each must hold exactly its keys, as a slip in a table would move one.
TEST(LayoutLookups, KeyClassesHoldExactlyTheirKeys) {
  const std::u32string_view letterPunct = U",.;'[]`\\";
  const std::u32string_view shiftedLetter = U"{}:\"<>~";
  const std::u32string_view shiftedDigit = U"@#$%^&*";
  const std::u32string_view attached = U"!?/";
  // Goes past ASCII up to the end of the Cyrillic block, so that a Russian letter wrongly put in a
  // class fails as well. Character 0 is not found in the lists, because a string_view leaves out
  // the terminator.
  for (char32_t c = 0; c < 0x500; ++c) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    EXPECT_EQ(ru.isLetterPunctKey(c), letterPunct.find(c) != std::u32string_view::npos);
    EXPECT_EQ(ru.isShiftedLetterKey(c), shiftedLetter.find(c) != std::u32string_view::npos);
    EXPECT_EQ(ru.isShiftedDigitKey(c), shiftedDigit.find(c) != std::u32string_view::npos);
    EXPECT_EQ(ru.endsWordAttached(c), attached.find(c) != std::u32string_view::npos);
  }
}

// Unlike toEnglish on a string, which leaves a comma alone, this answers for punctuation too: the
// Russian comma is typed with the ? key. A character that is the same on both layouts gives
// itself, as 1 does, and one that the Russian layout lacks, such as ї or q, gives 0.
TEST(LayoutLookups, EnglishKeyOfCharacterOfTheOtherLayout) {
  const std::pair<char32_t, char32_t> cases[] = {
      {U'Ж', U':'}, {U'ж', U';'}, {U'"', U'@'}, {U'.', U'/'}, {U',', U'?'},
      {U'№', U'#'}, {U'ё', U'`'}, {U'1', U'1'}, {U'ї', 0},    {U'q', 0},
  };
  for (const auto& [other, key] : cases) {
    EXPECT_EQ(ru.englishKeyOf(other), key) << static_cast<unsigned>(other);
  }
}

// Another layout is a table and its facts: a Ukrainian-like layout puts і,
// ї and є where the Russian one has ы, ъ and э, and converts both ways
// with none of the Russian letters it lacks.
TEST(LayoutConversionData, AnotherLayoutIsTable) {
  // A copy, so the shared Russian table stays as it is for the other tests.
  KeyTable keys = kStandardRussianKeys;
  for (KeyCaps& caps : keys) {
    if (caps.plain == U'ы') caps = {U'і', U'І'};
    if (caps.plain == U'ъ') caps = {U'ї', U'Ї'};
    if (caps.plain == U'э') caps = {U'є', U'Є'};
  }
  // keys is passed by address and declared before uk, so it outlives it. The two empty braces
  // leave out the optional data, which is why the backslash and @ give 0 below.
  const LayoutConversion uk(ConversionData{&kUsEnglishKeys, &keys, {}, U"івзуоай", {}});
  EXPECT_EQ(uk.toOther("ghbdsn"), "привіт");
  EXPECT_EQ(uk.toOther("]`'"), "їё" + std::string("є"));
  // The way back, letter by letter: Ї is }, ж is ;, а is f, к is r, and є is the apostrophe key.
  EXPECT_EQ(uk.toEnglish("Їжак є"), "};fr '");
  EXPECT_EQ(uk.toOther(U'\\'), 0U);  // no extra key given
  EXPECT_EQ(uk.oneLetterWord(U's'), U'і');
  EXPECT_EQ(uk.englishKeyOf(U'Є'), U'"');
  EXPECT_TRUE(uk.isLetterPunctKey(U']'));
  EXPECT_EQ(uk.shiftedDigitSymbol(U'@'), 0U);
}

}  // namespace
}  // namespace tavo::layout
