// The cheap rules that leave a finished word alone before the detector:
// the minimum length in code points and the context filter, wherever in a
// word its characters stand.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "settings/config.h"
#include "unicode/utf8.h"

namespace tavo {
inline namespace engine {

namespace {

std::string_view skipReason(std::string_view word, std::int64_t minWordLength) {
  settings::Config config;
  config.minWordLength = minWordLength;
  config.excludedApps.clear();
  return shouldSkipWordReasonWithFrontmost(config, nullptr, word, nullptr).reason;
}

TEST(SkipRules, MinimumLengthCountsCodePointsNotBytes) {
  struct Case {
    std::string word;
    std::int64_t minWordLength;
    std::string_view reason;
  };
  const Case cases[] = {
      {"ab", 3, "min-length"},
      {"abc", 3, ""},
      {"жж", 3, "min-length"},                    // 4 bytes
      {"жжж", 3, ""},                             // 6 bytes
      {"\U00020000\U00020000", 3, "min-length"},  // 8 bytes, two code points
      {"\U00020000\U00020000\U00020000", 3, ""},
      {"\U00020000\U00020000", 2, ""},
      {"\U00020000", 2, "min-length"},
      {"жжжжжжжжжжж", 12, "min-length"},  // 22 bytes
      {"жжжжжжжжжжжж", 12, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(skipReason(c.word, c.minWordLength), c.reason)
        << c.word << " at least " << c.minWordLength;
  }
}

// A path or address character, or a digit next to a dash or a dot, makes
// the word context wherever it stands: at either end, inside, in a word of
// any length and script. Both forms of the filter agree.
TEST(SkipRules, ContextCharactersCountAnywhereInTheWord) {
  const std::string_view words[] = {
      "", "ab", "abcdefg", "abcdefgh", "abcdefghijklmnopq", "жж", "приветствие", "Приветствуем"};
  const std::string_view marks[] = {"/", ":", "@", "\\", "_", "1.", "-9", "..", "--"};
  for (const std::string_view word : words) {
    if (!word.empty()) {
      EXPECT_FALSE(looksLikeContext(word)) << word;
      EXPECT_EQ(skipReason(word, 0), "") << word;
    }
    const std::u32string letters = utf8::toCodePoints(word);
    for (const std::string_view mark : marks) {
      for (std::size_t at = 0; at <= letters.size(); ++at) {
        const std::string marked = utf8::fromCodePoints(letters.substr(0, at)) + std::string(mark) +
                                   utf8::fromCodePoints(letters.substr(at));
        EXPECT_TRUE(looksLikeContext(marked)) << marked;
        EXPECT_TRUE(looksLikeContext(utf8::toCodePoints(marked))) << marked;
        EXPECT_EQ(skipReason(marked, 0), "context-filter") << marked;
      }
    }
  }
  // Any other ASCII character, alone or beside a digit, anywhere: the UTF-8
  // form agrees with the code point form.
  for (char ascii = 0x20; ascii < 0x7F; ++ascii) {
    for (const std::string& mark : {std::string(1, ascii), std::string(1, ascii) + "7"}) {
      for (const std::string_view word : {"abcdefghijk", "приветствие"}) {
        for (std::size_t at = 0; at <= word.size(); ++at) {
          const std::string marked =
              std::string(word.substr(0, at)) + mark + std::string(word.substr(at));
          EXPECT_EQ(looksLikeContext(marked), looksLikeContext(utf8::toCodePoints(marked)))
              << marked;
        }
      }
    }
  }
  // A single dot or dash, or digits alone, are not context.
  for (const std::string_view word : {"a.b", "т-т", "abcdefghij-k", "1234567890", "ж.ж"}) {
    EXPECT_FALSE(looksLikeContext(word)) << word;
    EXPECT_FALSE(looksLikeContext(utf8::toCodePoints(word))) << word;
  }
}

}  // namespace
}  // namespace engine
}  // namespace tavo
