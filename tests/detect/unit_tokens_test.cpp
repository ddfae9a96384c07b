#include "detect/lists/unit_tokens.h"

#include <gtest/gtest.h>

#include "unicode/utf8.h"

namespace tavo::detect {
namespace {

TEST(UnitTokensTest, ListedLettersInAnyCaseAndNothingElse) {
  const UnitTokens tokens{WordSet::fromText("gb\nMHz\n# a comment line\n", "units"),
                          WordSet::fromText("vs\netc\n", "abbreviations")};
  const struct {
    const char* typed;
    bool unit;
    bool abbreviation;
  } cases[] = {
      {"gb", true, false},    {"GB", true, false},   {"Gb", true, false},  {"mhz", true, false},
      {"MHZ", true, false},   {"mHz", true, false},  // listed as MHz
      {"vs", false, true},    {"VS", false, true},   {"Etc", false, true}, {"gbs", false, false},
      {"g", false, false},    {"vs.", false, false},  // letters only
      {"16gb", false, false}, {"gb2", false, false}, {"гб", false, false}, {"", false, false},
  };
  for (const auto& c : cases) {
    const std::u32string letters = utf8::toCodePoints(c.typed);
    EXPECT_EQ(isUnitSymbol(tokens, letters), c.unit) << c.typed;
    EXPECT_EQ(isAbbreviation(tokens, letters), c.abbreviation) << c.typed;
  }
  EXPECT_FALSE(isUnitSymbol(UnitTokens{}, U"gb")) << "without a list nothing is a unit";
}

TEST(UnitTokensTest, BuiltInListsHoldUnitsAndAbbreviationsButNoOrdinaryWords) {
  const Result<UnitTokens> tokens = loadUnitTokens();
  ASSERT_FALSE(tokens.failed()) << tokens.error.text();
  // Unit names of the database (fps: feet per second, rpm) and prefixed
  // symbols made by rule (GB, MHz, KiB, mAh, kbps).
  for (const char* unit : {"gb", "GB", "ms", "MHz", "mhz", "KiB", "mAh", "kbps", "km", "fps", "rpm",
                           "kWh", "Hz", "ns"}) {
    EXPECT_TRUE(isUnitSymbol(tokens.value, utf8::toCodePoints(unit))) << unit;
  }
  for (const char* abbreviation : {"vs", "VS", "etc", "Etc", "approx", "dpi", "ppi", "fps"}) {
    EXPECT_TRUE(isAbbreviation(tokens.value, utf8::toCodePoints(abbreviation))) << abbreviation;
  }
  // Ordinary English words, a Russian word typed on the wrong layout
  // (ghbdtn, привет) and words of no kind.
  for (const char* word : {"hello", "house", "the", "and", "ghbdtn", "rjirf", "kilometer", "qzx"}) {
    const std::u32string letters = utf8::toCodePoints(word);
    EXPECT_FALSE(isUnitSymbol(tokens.value, letters)) << word;
    EXPECT_FALSE(isAbbreviation(tokens.value, letters)) << word;
  }
  // Units are symbols, not long names: the detector knows those as English.
  EXPECT_FALSE(isUnitSymbol(tokens.value, U"kilobyte"));
  EXPECT_FALSE(isAbbreviation(tokens.value, U"gib")) << "binary prefixes are units, not SCOWL's";
}

}  // namespace
}  // namespace tavo::detect
