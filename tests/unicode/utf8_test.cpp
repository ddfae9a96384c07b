#include "unicode/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavo::utf8 {
namespace {

using Step = std::pair<char32_t, std::size_t>;  // code point, bytes consumed

std::vector<Step> decodeAll(std::string_view s) {
  std::vector<Step> steps;
  for (std::size_t pos = 0; pos < s.size();) {
    const Decoded d = decode(s, pos);
    steps.emplace_back(d.cp, d.length);
    if (d.length == 0) break;  // would loop forever; the expectation fails
    pos += d.length;
  }
  return steps;
}

constexpr char32_t kBad = 0xFFFD;

struct DecodeCase {
  std::string name;
  std::string bytes;
  std::vector<Step> expected;
};

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, DecodesEveryByte) {
  EXPECT_EQ(decodeAll(GetParam().bytes), GetParam().expected);
}

// Each byte that does not start a valid sequence is one U+FFFD of length 1,
// and decoding resumes at the very next byte.
INSTANTIATE_TEST_SUITE_P(
    Utf8, DecodeTest,
    testing::Values(
        DecodeCase{"Nul", std::string(1, '\0'), {{0, 1}}},
        DecodeCase{"Ascii", "Az", {{'A', 1}, {'z', 1}}},
        DecodeCase{"TwoBytes", "\xD0\xBF\xD1\x91", {{0x43F, 2}, {0x451, 2}}},
        DecodeCase{"ThreeBytes", "\xE2\x82\xAC", {{0x20AC, 3}}},
        DecodeCase{"FourBytes", "\xF0\x9F\x98\x80", {{0x1F600, 4}}},
        DecodeCase{"LengthBoundaries",
                   "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80",
                   {{0x7F, 1}, {0x80, 2}, {0x7FF, 2}, {0x800, 3}, {0xFFFF, 3}, {0x10000, 4}}},
        DecodeCase{"AroundSurrogates", "\xED\x9F\xBF\xEE\x80\x80", {{0xD7FF, 3}, {0xE000, 3}}},
        DecodeCase{"Largest", "\xF4\x8F\xBF\xBF", {{0x10FFFF, 4}}},
        DecodeCase{"EncodedReplacementChar", "\xEF\xBF\xBD", {{kBad, 3}}},
        DecodeCase{"LoneContinuation", "\x80\xBF", {{kBad, 1}, {kBad, 1}}},
        DecodeCase{"InvalidLeadBytes",
                   "\xC0\xC1\xF5\xFE\xFF",
                   {{kBad, 1}, {kBad, 1}, {kBad, 1}, {kBad, 1}, {kBad, 1}}},
        DecodeCase{"OverlongTwoBytes", "\xC1\xBF", {{kBad, 1}, {kBad, 1}}},
        DecodeCase{"OverlongThreeBytes", "\xE0\x9F\xBF", {{kBad, 1}, {kBad, 1}, {kBad, 1}}},
        DecodeCase{
            "OverlongFourBytes", "\xF0\x8F\xBF\xBF", {{kBad, 1}, {kBad, 1}, {kBad, 1}, {kBad, 1}}},
        DecodeCase{"HighSurrogate", "\xED\xA0\x80", {{kBad, 1}, {kBad, 1}, {kBad, 1}}},
        DecodeCase{"LowSurrogate", "\xED\xBF\xBF", {{kBad, 1}, {kBad, 1}, {kBad, 1}}},
        DecodeCase{
            "AboveMaximum", "\xF4\x90\x80\x80", {{kBad, 1}, {kBad, 1}, {kBad, 1}, {kBad, 1}}},
        DecodeCase{"TruncatedTwoBytes", "\xD0", {{kBad, 1}}},
        DecodeCase{"TruncatedThreeBytes", "\xE2\x82", {{kBad, 1}, {kBad, 1}}},
        DecodeCase{"TruncatedFourBytes", "\xF0\x9F\x98", {{kBad, 1}, {kBad, 1}, {kBad, 1}}},
        DecodeCase{"TruncatedBeforeAscii", "\xE2\x82z", {{kBad, 1}, {kBad, 1}, {'z', 1}}},
        DecodeCase{"AsciiInsteadOfContinuation",
                   "\xD0z\xE2(\xA1",
                   {{kBad, 1}, {'z', 1}, {kBad, 1}, {'(', 1}, {kBad, 1}}},
        DecodeCase{"LeadInsteadOfContinuation", "\xD0\xD0\xBF", {{kBad, 1}, {0x43F, 2}}}),
    [](const testing::TestParamInfo<DecodeCase>& param) { return param.param.name; });

TEST(Utf8Decode, AtEndConsumesNothing) {
  const Decoded d = decode("ab", 2);
  EXPECT_EQ(d.cp, kBad);
  EXPECT_EQ(d.length, 0u);
}

TEST(Utf8Decode, StartsInsideText) {
  const Decoded d = decode("x\xD0\xBF", 1);
  EXPECT_EQ(d.cp, 0x43Fu);
  EXPECT_EQ(d.length, 2u);
}

TEST(Utf8Encode, EveryScalarValueRoundTrips) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string bytes = encode(c);
    const std::size_t expectedLength = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    const Decoded d = decode(bytes, 0);
    if (bytes.size() != expectedLength || d.cp != c || d.length != expectedLength) {
      FAIL() << "U+" << std::hex << static_cast<std::uint32_t>(c) << " does not round-trip";
    }
  }
}

TEST(Utf8Encode, NonScalarValuesBecomeReplacementChar) {
  for (const char32_t c :
       {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    EXPECT_EQ(encode(c), "\xEF\xBF\xBD") << std::hex << static_cast<std::uint32_t>(c);
  }
}

TEST(Utf8Encode, AppendKeepsWhatIsThere) {
  std::string out = "ab";
  append(out, 0x451);
  append(out, 0x1F600);
  EXPECT_EQ(out, "ab\xD1\x91\xF0\x9F\x98\x80");
}

TEST(Utf8CodePoints, CountAndConvertTreatInvalidBytesAsReplacementChars) {
  const std::string text =
      "\xD0\xBF"
      "a\xE2\x82\xF0\x9F\x98\x80";
  EXPECT_EQ(countCodePoints(text), 5u);
  EXPECT_EQ(toCodePoints(text), (std::u32string{0x43F, 'a', kBad, kBad, 0x1F600}));
  EXPECT_EQ(countCodePoints(""), 0u);
}

TEST(Utf8CodePoints, FromCodePointsReplacesNonScalarValues) {
  EXPECT_EQ(fromCodePoints(U"\u043F\u0440\u0438\u0432\u0435\u0442"), "привет");
  EXPECT_EQ(fromCodePoints(std::u32string{'a', 0xD800, 0x110000, 0x10FFFF}),
            "a\xEF\xBF\xBD\xEF\xBF\xBD\xF4\x8F\xBF\xBF");
}

TEST(Utf8CodePoints, ForEachVisitsInOrder) {
  std::u32string seen;
  forEachCodePoint("я\x80z", [&](char32_t c) { seen.push_back(c); });
  EXPECT_EQ(seen, (std::u32string{0x44F, kBad, 'z'}));
}

struct TextCase {
  std::string input;
  std::string expected;
};

// Expected texts are what Go's strconv.Quote prints for the same bytes.
TEST(Utf8Quote, MatchesGoStrconvQuote) {
  const std::vector<TextCase> cases = {
      {"", R"("")"},
      {"ghbdtn", R"("ghbdtn")"},
      {"привет мир", R"("привет мир")"},
      {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\0\x1b\x7f", 3), R"("\x00\x1b\x7f")"},
      {"\xC2\xA0", R"("\u00a0")"},                   // no-break space: Zs, not printed as is
      {"\xE3\x80\x80", R"("\u3000")"},               // ideographic space
      {"\xC2\x85", R"("\u0085")"},                   // C1 control
      {"\xE2\x80\x8B", R"("\u200b")"},               // zero width space: Cf
      {"\xEE\x80\x80", R"("\ue000")"},               // private use
      {"\xF3\xA0\x80\x81", R"("\U000e0001")"},       // language tag: Cf above U+FFFF
      {"\xF4\x8F\xBF\xBF", R"("\U0010ffff")"},       // unassigned
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},  // emoji: So
      {"e\xCC\x81", "\"e\xCC\x81\""},                // combining mark
      {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},          // a real U+FFFD is graphic
      {"\x80", R"("\x80")"},
      {"a\xE2\x82z", R"("a\xe2\x82z")"},
      {"\xED\xA0\x80", R"("\xed\xa0\x80")"},  // encoded surrogate
      {"\xFF\xFE", R"("\xff\xfe")"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote(c.input), c.expected) << c.expected;
}

TEST(Utf8Case, ToLowerUsesFullMappingOnly) {
  const std::vector<TextCase> cases = {
      {"ПРИВЕТ, Ёлка!", "привет, ёлка!"},
      {"HeLLo World", "hello world"},
      {"ЇЖАК Ґанок", "їжак ґанок"},
      {"ΟΔΟΣ", "οδοσ"},  // no final-sigma rule: every capital sigma becomes σ
      {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},  // İ lower-cases to i + U+0307
      {"I\xC4\xB1", "i\xC4\xB1"},               // no Turkish rules: I → i, ı stays
      {"\xD4\xB1\xD5\x80\xD5\x84", "\xD5\xA1\xD5\xB0\xD5\xB4"},                  // Armenian ԱՀՄ
      {"\xF0\x90\x90\x80\xF0\x90\x90\x81", "\xF0\x90\x90\xA8\xF0\x90\x90\xA9"},  // Deseret
      {"\xC8\xBA", "\xE2\xB1\xA5"},  // Ⱥ: two bytes become three
      {"\xE2\x84\xAA", "k"},         // Kelvin sign: three bytes become one
      {"A\x80"
       "B",
       "a\xEF\xBF\xBD"
       "b"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(toLower(c.input), c.expected) << quote(c.input);
}

TEST(Utf8Case, SimpleLowerAndFoldDifferOnlyWhereTheDataDoes) {
  // İ: simple lower-case is plain i; simple folding leaves it alone.
  EXPECT_EQ(toLowerSimple("\xC4\xB0"), "i");
  EXPECT_EQ(fold("\xC4\xB0"), "\xC4\xB0");
  // Final sigma and long s fold to their ordinary forms but are lower-case.
  EXPECT_EQ(toLowerSimple("\xCF\x82\xC5\xBF"), "\xCF\x82\xC5\xBF");
  EXPECT_EQ(fold("\xCF\x82\xC5\xBF"), "\xCF\x83s");
  // Cherokee small letters fold to the capitals.
  EXPECT_EQ(fold("\xEA\xAD\xB0"), "\xE1\x8E\xA0");
  EXPECT_EQ(toLowerSimple("\xE1\x8E\xA0"), "\xEA\xAD\xB0");
  // Capital sharp s: both give ß; simple folding does not expand ß to ss.
  EXPECT_EQ(toLowerSimple("\xE1\xBA\x9E"), "\xC3\x9F");
  EXPECT_EQ(fold("\xE1\xBA\x9E\xC3\x9F"), "\xC3\x9F\xC3\x9F");
  EXPECT_EQ(fold("ПРИВЕТ Ёж"), "привет ёж");
  EXPECT_EQ(toLowerSimple("\xF0\x90\x90\x80"), "\xF0\x90\x90\xA8");
}

struct EqualFoldCase {
  std::string a;
  std::string b;
  bool equal;
};

TEST(Utf8Case, EqualFold) {
  const std::vector<EqualFoldCase> cases = {
      {"", "", true},
      {"Привет", "пРИВЕТ", true},
      {"ёлка", "ЁЛКА", true},
      {"Notepad", "NOTEPAD", true},
      {"k", "\xE2\x84\xAA", true},                     // Kelvin sign
      {"\xCE\xA3", "\xCF\x82", true},                  // Σ and final ς
      {"\xEA\xAD\xB0", "\xE1\x8E\xA0", true},          // Cherokee
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", true},  // Deseret
      {"\xE2\x84\xAA"
       "elvin",
       "KELVIN", true},  // lengths in bytes differ
      {"abc", "abcd", false},
      {"abcd", "abc", false},
      {"stra\xC3\x9F"
       "e",
       "STRASSE", false},  // ß = ss needs full folding
      {"\xC4\xB0", "i", false},
      {"\xD0\xB5", "e", false},  // Cyrillic е is not Latin e
      {"a\x80", "a\xFF", true},  // every invalid byte is U+FFFD
      {"a\x80", "a\xEF\xBF\xBD", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(equalFold(c.a, c.b), c.equal) << quote(c.a) << " vs " << quote(c.b);
  }
}

TEST(Utf8TrimSpace, RemovesWhiteSpaceCodePointsAtBothEnds) {
  const std::vector<TextCase> cases = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"  a b  ", "a b"},
      {"\xC2\xA0\xD0\xBF\xD1\x80\xE3\x80\x80", "\xD0\xBF\xD1\x80"},  // U+00A0, U+3000
      {"\xC2\x85x\xE2\x80\xA8", "x"},                                // U+0085, U+2028
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},    // U+200B is not space
      {"\x80 a \xC2", "\x80 a \xC2"},                                // invalid bytes are not space
      {"\xA0x\xA0", "\xA0x\xA0"},  // a stray continuation byte is not U+00A0
      {"\xC2\xA0\xA0", "\xA0"},    // the last byte does not complete the space
      {"x\xC3\xA9\xA0", "x\xC3\xA9\xA0"},
  };
  for (const auto& c : cases) EXPECT_EQ(trimSpace(c.input), c.expected) << quote(c.input);
}

TEST(Utf8TrimSpace, ReturnsViewIntoInput) {
  const std::string text = "  word ";
  const std::string_view trimmed = trimSpace(text);
  EXPECT_EQ(trimmed.data(), text.data() + 2);
  EXPECT_EQ(trimmed.size(), 4u);
}

TEST(Utf16, RoundTripsAcrossAllPlanes) {
  const std::string text = "a\xD1\x8F\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF";
  const std::u16string expected = {u'a', 0x44F, 0x20AC, 0xD83D, 0xDE00, 0xDBFF, 0xDFFF};
  EXPECT_EQ(toUtf16(text), expected);
  EXPECT_EQ(fromUtf16(expected), text);
  EXPECT_EQ(toUtf16(""), u"");
  EXPECT_EQ(fromUtf16(u""), "");
}

TEST(Utf16, InvalidUtf8BecomesReplacementChars) {
  EXPECT_EQ(toUtf16("a\xFF\xED\xA0\x80"), (std::u16string{u'a', 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}));
}

TEST(Utf16, UnpairedSurrogatesBecomeReplacementChars) {
  const std::string bad = "\xEF\xBF\xBD";
  EXPECT_EQ(fromUtf16(std::u16string{0xD83D}), bad);                // high at the end
  EXPECT_EQ(fromUtf16(std::u16string{0xDE00, u'a'}), bad + "a");    // low first
  EXPECT_EQ(fromUtf16(std::u16string{0xD83D, u'a'}), bad + "a");    // high, no low
  EXPECT_EQ(fromUtf16(std::u16string{0xDE00, 0xD83D}), bad + bad);  // reversed pair
  EXPECT_EQ(fromUtf16(std::u16string{0xD83D, 0xD83D, 0xDE00}), bad + "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace tavo::utf8
