// The skip rules that change when the detector judges words beyond the
// dictionary rules: the layer takes more one-letter words and judges words
// joined by full stops itself.
#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"
#include "settings/config.h"

namespace tavo {
inline namespace engine {

namespace {

struct SkipCase {
  std::string word;
  std::string_view strictReason;   // empty: reaches the detector
  std::string_view layeredReason;  // the same with layered detection
};

TEST(LayeredSkipRules, OneLetterWordsAndDottedWords) {
  settings::Config config;
  config.minWordLength = 2;
  config.excludedApps.clear();
  const SkipCase cases[] = {
      {"d", "", ""},
      {"D", "min-length", ""},
      {"ф", "min-length", ""},
      {"т", "min-length", ""},
      {"и", "min-length", "min-length"},
      {"A", "min-length", "min-length"},
      {"f.rheukjd", "", ""},
      {"k.y.njkcnjq", "context-filter", ""},
      {"www.example.com", "context-filter", ""},
      {"1.5", "context-filter", "context-filter"},
      {"a.b-1", "context-filter", "context-filter"},
      {"user@host", "context-filter", "context-filter"},
      {":bpym", "context-filter", ""},
      {":bpym:", "context-filter", "context-filter"},
      // The Russian quote's and full stop's keys around a word are its
      // punctuation; inside it they still make an address or a path.
      {"@ghbdtn@", "context-filter", ""},
      {"ghbdtn/", "context-filter", ""},
      {"@user@host", "context-filter", "context-filter"},
      {"a/b/", "context-filter", "context-filter"},
  };
  for (const SkipCase& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(shouldSkipWordReasonWithFrontmost(config, nullptr, c.word, nullptr).reason,
              c.strictReason);
    EXPECT_EQ(shouldSkipWordReasonWithFrontmost(config, nullptr, c.word, nullptr, true).reason,
              c.layeredReason);
  }
}

}  // namespace
}  // namespace engine
}  // namespace tavo
