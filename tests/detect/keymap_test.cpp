/*
 * Pins down the mapping between QWERTY keys and Russian letters at three levels: whole strings,
 * single code points and the small lookup tables. String conversion is checked through a table of
 * cases run by one loop, then at lengths around a size limit. The single-key functions are checked
 * against each other in both directions, so a changed entry in one has to be matched in the other.
 * In these lookups a result of 0 means that there is no entry.
 */
#include "detect/keymap.h"

#include <gtest/gtest.h>

#include <string>

#include "unicode/utf8.h"

namespace tavo::keymap {
namespace {

// The input is a std::string, so a case can hold bytes that are not valid UTF-8. The converter is
// a plain function pointer taking only the text, so anything that needs a second argument has to
// be wrapped first.
struct ConversionCase {
  const char* name;
  std::string (*convert)(std::string_view);
  std::string input;
  std::string expected;
};

// These three wrappers fix the script argument so that convertScript fits the function pointer in
// ConversionCase.
std::string fromLatin(std::string_view s) {
  return convertScript(Script::latin, s);
}
std::string fromUnknown(std::string_view s) {
  return convertScript(Script::unknown, s);
}
std::string fromCyrillic(std::string_view s) {
  return convertScript(Script::cyrillic, s);
}

TEST(KeymapConversion, ConvertsLetterByLetterAndKeepsEverythingElse) {
  // Two keys, the grave accent and the backslash, both give ё, so "[];',.`\\" ends in "ёё". By
  // script, a single Russian letter is enough to choose the direction: in "приvet" the letters п,
  // р, и become g, h, b and "vet" stays, giving "ghbvet".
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
      {"by script: Russian", convertByScript, "руддщ", "hello"},
      {"by script: Latin", convertByScript, "ghbdtn", "привет"},
      {"by script: digits", convertByScript, "123", "123"},
      {"by script: mixed maps only the Russian part", convertByScript, "приvet", "ghbvet"},
      {"by script: Ukrainian only is not Russian", convertByScript, "ї", "ї"},
      {"by script: tilde to Ё", convertByScript, "~", "Ё"},
      {"qwertyToRussian", qwertyToRussian, "ltkf.", "делаю"},
      {"russianToQwerty", russianToQwerty, "делаю", "ltkf."},
      // An invalid byte counts as U+FFFD and comes out as such.
      {"invalid UTF-8", qwertyToRussian, std::string("g\xFFh", 3), "п\xEF\xBF\xBDр"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = c.convert(c.input);
    EXPECT_EQ(out, c.expected);
    // Each code point is replaced by exactly one other, whatever happens to the byte length:
    // "g\xFFh" goes from 3 bytes to 7 but counts as 3 code points on both sides.
    EXPECT_EQ(utf8::countCodePoints(out), utf8::countCodePoints(c.input));
  }
}

// Short words are converted on the stack, longer text in the string: both
// whole, at the lengths around the limit, with the most growth there is
// (an invalid byte becomes the three bytes of U+FFFD).
TEST(KeymapConversion, ConvertsTextOfAnyLength) {
  const auto repeat = [](std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out.append(piece);
    return out;
  };
  // The three checks move the byte length differently: at n = 64 the invalid bytes grow from 64 to
  // 192, q grows from 64 to 128, and й shrinks from 128 to 64.
  for (const std::size_t n : {1, 63, 64, 65, 300}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(qwertyToRussian(repeat("\xFF", n)), repeat("\xEF\xBF\xBD", n));
    EXPECT_EQ(qwertyToRussian(repeat("q", n)), repeat("й", n));
    EXPECT_EQ(russianToQwerty(repeat("й", n)), repeat("q", n));
  }
}

TEST(KeymapConversion, EveryKeyRoundTripsExceptTheSecondYoKey) {
  for (char32_t key = 0; key < 128; ++key) {
    const char32_t letter = latinToCyrillic(key);
    if (letter == 0) continue;
    const char32_t back = cyrillicToLatin(letter);
    // Backslash gives ё, but the way back can name only one key for ё, and that is the grave
    // accent.
    if (key == U'\\') {
      EXPECT_EQ(back, U'`');
    } else {
      EXPECT_EQ(back, key) << "key U+" << std::hex << static_cast<unsigned>(key);
    }
  }
}

// Every Russian letter, in both cases, can be typed from the QWERTY keys,
// and no key stands for anything else.
TEST(KeymapTables, EveryRussianLetterHasItsKeyAndNoKeyAnythingElse) {
  const std::u32string_view alphabet =
      U"абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";
  for (const char32_t letter : alphabet) {
    const char32_t key = cyrillicToLatin(letter);
    // Stops the test here, since the checks below mean nothing without a key.
    ASSERT_NE(key, 0U) << "no key for U+" << std::hex << static_cast<unsigned>(letter);
    EXPECT_LT(key, 128U);
    EXPECT_EQ(latinToCyrillic(key), letter) << "U+" << std::hex << static_cast<unsigned>(letter);
  }
  // Runs over the whole Unicode range, so a stray entry outside ASCII is found too.
  for (char32_t key = 0; key < 0x110000; ++key) {
    const char32_t letter = latinToCyrillic(key);
    if (letter == 0) continue;
    EXPECT_LT(key, 128U);
    EXPECT_NE(alphabet.find(letter), std::u32string_view::npos)
        << "key U+" << std::hex << static_cast<unsigned>(key);
  }
}

TEST(KeymapScript, DetectsTheFirstLatinOrCyrillicCodePoint) {
  // Code points of other scripts are skipped: in "αbг" the Greek letter is passed over and b
  // decides before г is reached. The letter ÿ is Latin, while the lone byte \xFF is invalid UTF-8
  // and decides nothing.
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

TEST(KeymapScript, HasCyrillicMeansARussianLetter) {
  EXPECT_TRUE(hasCyrillic("abcЁ"));
  EXPECT_TRUE(hasCyrillic("ё"));
  EXPECT_TRUE(hasCyrillic("xя"));
  // Narrower than detectScript, which answers cyrillic for "ї".
  EXPECT_FALSE(hasCyrillic("їєґ"));
  EXPECT_FALSE(hasCyrillic("hello"));
  EXPECT_FALSE(hasCyrillic(""));
}

TEST(KeymapLookups, AnswerMembershipAndValues) {
  const std::pair<char32_t, char32_t> oneLetter[] = {
      {U'f', U'а'}, {U'd', U'в'}, {U'j', U'о'}, {U'r', U'к'},
      {U'c', U'с'}, {U'z', U'я'}, {U'b', U'и'}, {U'e', U'у'},
  };
  for (const auto& [typed, word] : oneLetter) EXPECT_EQ(oneLetterWord(typed), word);
  EXPECT_EQ(oneLetterWord(U'F'), 0U);  // looked up exactly as typed
  EXPECT_EQ(oneLetterWord(U'a'), 0U);

  const std::pair<char32_t, char32_t> shifted[] = {
      {U'@', U'"'}, {U'#', U'№'}, {U'$', U'%'}, {U'%', U':'},
      {U'^', U','}, {U'&', U'.'}, {U'*', U';'},
  };
  for (const auto& [typed, symbol] : shifted) EXPECT_EQ(shiftedDigitSymbol(typed), symbol);
  EXPECT_EQ(shiftedDigitSymbol(U'!'), 0U);
  EXPECT_EQ(shiftedDigitSymbol(U'('), 0U);

  for (char32_t c : std::u32string_view(U",.;'[]`\\"))
    EXPECT_TRUE(isLayoutPunctKey(c)) << static_cast<unsigned>(c);
  // The colon and the double quote do convert to Ж and Э, yet they are not in this set, which
  // holds the unshifted characters.
  for (char32_t c : std::u32string_view(U"!?/-:\""))
    EXPECT_FALSE(isLayoutPunctKey(c)) << static_cast<unsigned>(c);
  EXPECT_TRUE(isKeptPunct(U'!'));
  EXPECT_TRUE(isKeptPunct(U'?'));
  EXPECT_FALSE(isKeptPunct(U'.'));
}

}  // namespace
}  // namespace tavo::keymap
