// The punctuation of the keys of the main block in the US English and the
// Russian layouts of Windows. A sentence typed on the wrong layout brings
// its punctuation with it from the keys of the layout that was active: the
// Russian full stop is typed as / on the US layout, its comma as ?, and the
// English question mark typed on the Russian layout arrives as a comma.
// Letters go through detect/keymap.h; this table converts the keys that type
// punctuation in both layouts. The Russian side is the standard layout's
// unless the program reads the installed one (the typewriter variant puts
// its punctuation elsewhere). Immutable once built, safe from any thread;
// lookups allocate nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>

namespace tavo::keymap {

// What a key types without and with Shift; 0 when nothing.
struct KeyCaps {
  char32_t plain = 0;
  char32_t shifted = 0;

  friend bool operator==(const KeyCaps&, const KeyCaps&) = default;
};

// The keys of the main block that carry punctuation in either layout, in
// the order of the tables below: the digit row with its grave accent, minus
// and equals keys, the brackets, backslash, semicolon, apostrophe, comma,
// full stop and slash.
inline constexpr std::size_t kPunctuationKeyCount = 21;

// Their Windows virtual-key codes, to read an installed layout by.
extern const std::array<std::uint8_t, kPunctuationKeyCount> kPunctuationVirtualKeys;
// What they type on the US English layout and on the standard Russian one.
extern const std::array<KeyCaps, kPunctuationKeyCount> kUsEnglishKeys;
extern const std::array<KeyCaps, kPunctuationKeyCount> kStandardRussianKeys;

class PunctuationKeys {
 public:
  // The standard Russian layout of Windows.
  PunctuationKeys();
  // The Russian side of each key, in the order of kPunctuationVirtualKeys.
  explicit PunctuationKeys(std::span<const KeyCaps, kPunctuationKeyCount> russian);

  // What the key of a character typed on the US layout types on the Russian
  // layout (/ gives ., ? gives ,); 0 when the key types a letter or a digit
  // there, or the same character.
  char32_t toRussian(char32_t typedOnUs) const;
  // What the key of a character typed on the Russian layout types on the US
  // layout (, gives ?); 0 as for toRussian.
  char32_t toEnglish(char32_t typedOnRussian) const;

 private:
  using Pairs = std::array<std::pair<char32_t, char32_t>, 2 * kPunctuationKeyCount>;
  static char32_t find(const Pairs& pairs, std::size_t count, char32_t c);

  Pairs toRussian_{};
  Pairs toEnglish_{};
  std::size_t toRussianCount_ = 0;
  std::size_t toEnglishCount_ = 0;
};

// Reads what one key types in the Russian layout the user has installed;
// nullopt when there is none or the key cannot be read.
using ReadRussianKey = std::function<std::optional<KeyCaps>(std::uint8_t virtualKey)>;

// The Russian side read key by key through read. A key that reads as
// nothing, or as a letter where the standard layout has punctuation (a
// layout of another kind), keeps the standard layout's characters.
PunctuationKeys readPunctuationKeys(const ReadRussianKey& read);

}  // namespace tavo::keymap
