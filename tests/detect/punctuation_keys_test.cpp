#include "detect/punctuation_keys.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

namespace tavo::keymap {
namespace {

struct KeyCase {
  char32_t us;
  char32_t russian;  // 0: the key is no punctuation pair
};

// What each key of the standard Russian layout gives for what it types on
// the US layout, and back.
TEST(PunctuationKeys, StandardRussianLayoutBothWays) {
  const PunctuationKeys keys;
  const KeyCase cases[] = {
      {U'/', U'.'},
      {U'?', U','},
      {U'@', U'"'},
      {U'#', U'№'},
      {U'$', U';'},
      {U'^', U':'},
      {U'&', U'?'},
      {U'|', U'/'},
      // The same on both layouts.
      {U'!', 0},
      {U'%', 0},
      {U'*', 0},
      {U'(', 0},
      {U'-', 0},
      {U'\\', 0},
      // Keys of Russian letters, and digits, are not punctuation pairs.
      {U'.', 0},
      {U',', 0},
      {U';', 0},
      {U'\'', 0},
      {U'"', 0},
      {U':', 0},
      {U'[', 0},
      {U'`', 0},
      {U'~', 0},
      {U'1', 0},
      {U'a', 0},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c.us));
    EXPECT_EQ(keys.toRussian(c.us), c.russian);
    if (c.russian != 0) {
      EXPECT_EQ(keys.toEnglish(c.russian), c.us);
    }
  }
  // Russian characters typed on the keys of English letters stay letters.
  EXPECT_EQ(keys.toEnglish(U'ю'), 0U);
  EXPECT_EQ(keys.toEnglish(U'!'), 0U);
}

// A reader of an installed layout that knows some keys by their virtual-key
// code.
ReadRussianKey readerOf(std::map<std::uint8_t, KeyCaps> keys) {
  return [keys](std::uint8_t virtualKey) -> std::optional<KeyCaps> {
    const auto found = keys.find(virtualKey);
    if (found == keys.end()) return std::nullopt;
    return found->second;
  };
}

TEST(PunctuationKeys, InstalledLayoutIsReadKeyByKey) {
  // A typewriter-like layout: the full stop and comma on Shift and plain
  // slash-key presses swapped, and the slash on the backslash key.
  const PunctuationKeys typewriter =
      readPunctuationKeys(readerOf({{0xBF, {U',', U'.'}}, {0xDC, {U'/', U'\\'}}}));
  EXPECT_EQ(typewriter.toRussian(U'/'), U',');
  EXPECT_EQ(typewriter.toRussian(U'?'), U'.');
  EXPECT_EQ(typewriter.toRussian(U'\\'), U'/');
  EXPECT_EQ(typewriter.toEnglish(U','), U'/');
  // Keys it does not read keep the standard layout's characters.
  EXPECT_EQ(typewriter.toRussian(U'&'), U'?');
}

TEST(PunctuationKeys, FallsBackToTheStandardLayout) {
  const PunctuationKeys standard;
  const auto same = [&](const char* why, const PunctuationKeys& keys) {
    SCOPED_TRACE(why);
    for (const char32_t c : std::u32string_view(U"/?@#$^&|")) {
      EXPECT_EQ(keys.toRussian(c), standard.toRussian(c)) << static_cast<std::uint32_t>(c);
    }
  };
  same("no reader", readPunctuationKeys({}));
  same("no Russian layout installed",
       readPunctuationKeys([](std::uint8_t) { return std::optional<KeyCaps>(); }));
  same("a key that reads half", readPunctuationKeys(readerOf({{0xBF, {U'.', 0}}})));
  same("a layout of another kind, with letters on punctuation keys",
       readPunctuationKeys(readerOf({{0xBF, {U'q', U'Q'}}, {0x37, {U'7', U'ж'}}})));
}

}  // namespace
}  // namespace tavo::keymap
