#include "layout/punctuation_conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

namespace tavo::layout {
namespace {

struct KeyCase {
  char32_t us;
  char32_t russian;  // 0: the key is no punctuation pair
};

// What each key of the standard Russian layout gives for what it types on
// the US layout, and back.
TEST(PunctuationConversion, StandardRussianLayoutBothWays) {
  const PunctuationConversion keys;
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
    EXPECT_EQ(keys.toOther(c.us), c.russian);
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
ReadKey readerOf(std::map<std::uint8_t, KeyCaps> keys) {
  return [keys](std::uint8_t virtualKey) -> std::optional<KeyCaps> {
    const auto found = keys.find(virtualKey);
    if (found == keys.end()) return std::nullopt;
    return found->second;
  };
}

// The conversion through the Russian layout read key by key.
PunctuationConversion readConversion(const ReadKey& read) {
  return PunctuationConversion(kUsEnglish, KeyboardLayout::read(kStandardRussian, read));
}

TEST(PunctuationConversion, InstalledLayoutIsReadKeyByKey) {
  // A typewriter-like layout: the full stop and comma on Shift and plain
  // slash-key presses swapped, and the slash on the backslash key.
  const PunctuationConversion typewriter =
      readConversion(readerOf({{0xBF, {U',', U'.'}}, {0xDC, {U'/', U'\\'}}}));
  EXPECT_EQ(typewriter.toOther(U'/'), U',');
  EXPECT_EQ(typewriter.toOther(U'?'), U'.');
  EXPECT_EQ(typewriter.toOther(U'\\'), U'/');
  EXPECT_EQ(typewriter.toEnglish(U','), U'/');
  // Keys it does not read keep the standard layout's characters.
  EXPECT_EQ(typewriter.toOther(U'&'), U'?');
}

TEST(PunctuationConversion, FallsBackToTheStandardLayout) {
  const PunctuationConversion standard;
  const auto same = [&](const char* why, const PunctuationConversion& keys) {
    SCOPED_TRACE(why);
    for (const char32_t c : std::u32string_view(U"/?@#$^&|")) {
      EXPECT_EQ(keys.toOther(c), standard.toOther(c)) << static_cast<std::uint32_t>(c);
    }
  };
  same("no reader", readConversion({}));
  same("no Russian layout installed",
       readConversion([](std::uint8_t) { return std::optional<KeyCaps>(); }));
  same("a key that reads half", readConversion(readerOf({{0xBF, {U'.', 0}}})));
  same("a layout of another kind, with letters on punctuation keys",
       readConversion(readerOf({{0xBF, {U'q', U'Q'}}, {0x37, {U'7', U'ж'}}})));
}

}  // namespace
}  // namespace tavo::layout
