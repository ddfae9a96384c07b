#include "detect/lists/technical_tokens.h"

#include <gtest/gtest.h>

#include <string>

#include "detect/lists/dict.h"
#include "unicode/utf8.h"

namespace tavo::detect {
namespace {

TEST(TechnicalTokensTest, ListedTokensTheirPluralsAndAcronymPlurals) {
  // ghbdtn reads as привет and rjn as кот, both listed Russian words.
  const TechnicalTokens tokens =
      technicalTokensFromText("gtk\r\n# a comment line\n\nNTP\nrfc\nghbdtn\nrjn\n");
  const Result<Dict> ru = loadDictFromText("ru", "привет\nкот\n");
  ASSERT_FALSE(ru.failed()) << ru.error.text();
  ASSERT_EQ(tokens.size(), 5U);

  const struct {
    const char* typed;
    bool technical;
  } cases[] = {
      {"gtk", true},     {"GTK", true},     {"Gtk", true},
      {"ntp", true},  // listed in capitals, found in any case
      {"gtk,", true},    {"ntp/", true},    {"UEFI", false},  // not listed
      {"ntp.)", true},   {"ntp...", false},                   // two closing characters at most
      {"rfcs", true},    {"RFCs", true},    {"ntps", true},
      {"IDs", true},     {"URLs.", true},  // acronym plurals need no list
      {"Ids", false},    {"ids", false},    {"IDS", false},
      {"ghbdtn", false}, {"rjn", false},    {"Rjn,", false},  // Russian words first
      {"gt", false},     {"gtk2", false},   {"g-tk", false},
      {"#gtk", false},   {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isTechnicalToken(tokens, ru.value, utf8::toCodePoints(c.typed)), c.technical)
        << c.typed;
  }
  EXPECT_FALSE(isTechnicalToken(TechnicalTokens{}, ru.value, U"IDs"))
      << "without a list nothing is a token";
}

TEST(TechnicalTokensTest, TheBuiltInListHoldsTokensButNoFrequentRussianReadings) {
  const Result<TechnicalTokens> tokens = loadTechnicalTokens();
  ASSERT_FALSE(tokens.failed()) << tokens.error.text();
  for (const char* token : {"ntp", "uefi", "rfc", "vfat", "dhcp", "iptables"}) {
    EXPECT_TRUE(tokens.value.contains(token)) << token;
  }
  // dfc (вас), ye (ну), yt (не): typed in Russian text, each is far more
  // often a Russian word on the wrong layout.
  for (const char* token : {"dfc", "ye", "yt", "ghbdtn"}) {
    EXPECT_FALSE(tokens.value.contains(token)) << token;
  }
}

}  // namespace
}  // namespace tavo::detect
