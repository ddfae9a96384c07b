/*
 * Checks the character classification, case mapping and full lower-casing functions of
 * unicode/unicode.h against hand-picked code points with literal expected values. Classification
 * packs seven yes/no answers into one bit mask, so a single comparison per row covers every
 * property. Simple lower-casing and folding share a second table, while full lower-casing goes
 * through a helper that turns its output buffer into a string. The tables also feed in surrogates
 * or values past U+10FFFF, so the functions have to accept any char32_t.
 */
#include "unicode/unicode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tavo::unicode {
namespace {

// Each property has its own bit, so expected sets can be written with | and compared as plain
// integers.
enum Property : unsigned {
  kSpace = 1u << 0,
  kLetter = 1u << 1,
  kDigit = 1u << 2,
  kPunct = 1u << 3,
  kGraphic = 1u << 4,
  kLatin = 1u << 5,
  kCyrillic = 1u << 6,
};

// Asks all seven predicates and ORs their bits together: '0' gives kDigit | kGraphic, which is 4 +
// 16 = 20. A new property needs a bit in the enum and a term here, or the table can't see it.
unsigned propertiesOf(char32_t c) {
  return (isWhiteSpace(c) ? kSpace : 0u) | (isLetter(c) ? kLetter : 0u) |
         (isDecimalDigit(c) ? kDigit : 0u) | (isPunct(c) ? kPunct : 0u) |
         (isGraphic(c) ? kGraphic : 0u) | (isLatin(c) ? kLatin : 0u) |
         (isCyrillic(c) ? kCyrillic : 0u);
}

// Pads to at least four digits, so 'A' prints as U+0041. The longest result, U+FFFFFFFF, takes 11
// bytes with its terminator and fits the buffer.
std::string hex(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

struct PropertyCase {
  char32_t cp;
  // The complete set, not a minimum: a property missing from this mask must be false for the code
  // point.
  unsigned expected;
  const char* what;
};

// The facts word splitting, script detection and quoting rely on, with a
// few neighbours that must not be confused with them.
TEST(UnicodeProperties, KeyFacts) {
  const std::vector<PropertyCase> cases = {
      {0x0451, kLetter | kGraphic | kCyrillic, "ё"},
      {0x0401, kLetter | kGraphic | kCyrillic, "Ё"},
      {0x0457, kLetter | kGraphic | kCyrillic, "Ukrainian ї"},
      {0x0491, kLetter | kGraphic | kCyrillic, "Ukrainian ґ"},
      {0x0430, kLetter | kGraphic | kCyrillic, "а"},
      {0x1E030, kLetter | kGraphic | kCyrillic, "modifier letter Cyrillic a (new in 15.0)"},
      {'a', kLetter | kGraphic | kLatin, "a"},
      {'Z', kLetter | kGraphic | kLatin, "Z"},
      {0x00DF, kLetter | kGraphic | kLatin, "ß"},
      {0xFF21, kLetter | kGraphic | kLatin, "fullwidth A"},
      {0x03B1, kLetter | kGraphic, "Greek α"},
      {0x4E2D, kLetter | kGraphic, "CJK ideograph"},
      {'0', kDigit | kGraphic, "digit 0"},
      {'9', kDigit | kGraphic, "digit 9"},
      {0x0661, kDigit | kGraphic, "Arabic-Indic digit one"},
      {0x00B2, kGraphic, "superscript two is No, not Nd"},
      {'!', kPunct | kGraphic, "!"},
      {'_', kPunct | kGraphic, "low line (Pc)"},
      {0x00AB, kPunct | kGraphic, "« (Pi)"},
      {0x2014, kPunct | kGraphic, "em dash (Pd)"},
      {'$', kGraphic, "$ is a symbol"},
      {'+', kGraphic, "+ is a symbol"},
      {0x2116, kGraphic, "numero sign"},
      {0x0301, kGraphic, "combining acute: Inherited, not Latin"},
      {' ', kSpace | kGraphic, "space"},
      {'\t', kSpace, "tab"},
      {'\n', kSpace, "line feed"},
      {0x0085, kSpace, "next line"},
      {0x00A0, kSpace, "no-break space"},
      {0x2028, kSpace, "line separator"},
      {0x3000, kSpace, "ideographic space"},
      {0x200B, 0, "zero width space is not White_Space"},
      {0xFEFF, 0, "byte order mark"},
      {0xFFFD, kGraphic, "replacement character"},
      {0x1F600, kGraphic, "emoji"},
      {0xD800, 0, "surrogate"},
      {0xE000, 0, "private use"},
      {0x0378, 0, "unassigned"},
      {0x10FFFF, 0, "last code point"},
      {0x110000, 0, "beyond Unicode"},
      {0xFFFFFFFF, 0, "largest value"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(propertiesOf(c.cp), c.expected) << hex(c.cp) << " " << c.what;
  }
}

struct MappingCase {
  char32_t cp;
  char32_t lower;
  // Kept apart from lower because folding may leave a lower-case letter changed or go the other
  // way: U+AB70 lowers to itself but folds to U+13A0.
  char32_t folded;
  const char* what;
};

TEST(UnicodeCase, SimpleMappings) {
  const std::vector<MappingCase> cases = {
      {'A', 'a', 'a', "A"},
      {'a', 'a', 'a', "a"},
      {0x0401, 0x0451, 0x0451, "Ё"},
      {0x042F, 0x044F, 0x044F, "Я"},
      {0x0407, 0x0457, 0x0457, "Ї"},
      {0x0490, 0x0491, 0x0491, "Ґ"},
      {0x03A3, 0x03C3, 0x03C3, "Σ"},
      {0x03C2, 0x03C2, 0x03C3, "final ς folds to σ"},
      {0x0130, 'i', 0x0130, "İ: lower is i, no simple folding"},
      {0x0131, 0x0131, 0x0131, "dotless ı"},
      {'I', 'i', 'i', "I without Turkish rules"},
      {0x0531, 0x0561, 0x0561, "Armenian Ա"},
      {0x10400, 0x10428, 0x10428, "Deseret"},
      {0x1E9E, 0x00DF, 0x00DF, "capital sharp s"},
      {0x00DF, 0x00DF, 0x00DF, "ß"},
      {0x212A, 'k', 'k', "Kelvin sign"},
      {0x017F, 0x017F, 's', "long s"},
      {0x00B5, 0x00B5, 0x03BC, "micro sign"},
      {0x13A0, 0xAB70, 0x13A0, "Cherokee capital"},
      {0xAB70, 0xAB70, 0x13A0, "Cherokee small folds to capital"},
      {0x01C5, 0x01C6, 0x01C6, "title-case Dž"},
      {0x0100, 0x0101, 0x0101, "alternating pair, upper"},
      {0x0101, 0x0101, 0x0101, "alternating pair, lower"},
      {0x1E00, 0x1E01, 0x1E01, "alternating pair above the direct tables"},
      {0x1E01, 0x1E01, 0x1E01, "its lower half"},
      {0x2C00, 0x2C30, 0x2C30, "Glagolitic"},
      {0xFF21, 0xFF41, 0xFF41, "fullwidth A"},
      {0x1E921, 0x1E943, 0x1E943, "Adlam, last mapping"},
      {0x10FFFF, 0x10FFFF, 0x10FFFF, "last code point"},
      {0x110000, 0x110000, 0x110000, "beyond Unicode maps to itself"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toLowerSimple(c.cp), c.lower) << hex(c.cp) << " " << c.what;
    EXPECT_EQ(foldSimple(c.cp), c.folded) << hex(c.cp) << " " << c.what;
  }
}

// Builds the string from the returned count, not from a terminator, so a wrong length fails the
// comparison as well as a wrong code point.
std::u32string lowerFull(char32_t c) {
  char32_t out[kMaxFullLower] = {};
  const std::size_t n = toLowerFull(c, out);
  return std::u32string(out, n);
}

TEST(UnicodeCase, FullLowerDiffersOnlyForDottedCapitalI) {
  // The parentheses around the braces keep the macro from splitting its argument at the comma. The
  // braces list two code points; round brackets would instead mean 105 ('i') copies of U+0307.
  EXPECT_EQ(lowerFull(0x0130), (std::u32string{'i', 0x0307}));
  EXPECT_EQ(lowerFull(0x03A3), std::u32string{0x03C3});  // no final-sigma context
  EXPECT_EQ(lowerFull(0x1F88), std::u32string{0x1F80});  // Greek with prosgegrammeni
  EXPECT_EQ(lowerFull(0x0401), std::u32string{0x0451});
  EXPECT_EQ(lowerFull(0x00DF), std::u32string{0x00DF});
  // An out-of-range value still produces one element, itself, not an empty result.
  EXPECT_EQ(lowerFull(0x110000), std::u32string{0x110000});
}

}  // namespace
}  // namespace tavo::unicode
