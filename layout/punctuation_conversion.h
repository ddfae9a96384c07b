// The punctuation keys between the US English layout and another. A
// sentence typed on the wrong layout brings its punctuation with it from
// the keys of the layout that was active: the Russian full stop is typed as
// / on the US layout, its comma as ?, and the English question mark typed
// on the Russian layout arrives as a comma. Letters go through
// layout/layout_conversion.h; this converts the keys that type punctuation
// in both layouts, of the other layout as given: the standard one, or the
// one the user has installed. Immutable once built, safe from any thread;
// lookups allocate nothing.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "layout/keyboard_layout.h"

namespace tavo::layout {

class PunctuationConversion {
 public:
  // Between the US English and the standard Russian layouts of Windows.
  PunctuationConversion();
  PunctuationConversion(const KeyboardLayout& english, const KeyboardLayout& other);

  // What the key of a character typed on the English layout types on the
  // other layout (/ gives ., ? gives , on the Russian one); 0 when the key
  // types a letter or a digit there, or the same character.
  char32_t toOther(char32_t typedOnEnglish) const;
  // What the key of a character typed on the other layout types on the
  // English layout (, gives ?); 0 as for toOther.
  char32_t toEnglish(char32_t typedOnOther) const;

 private:
  using Pairs = std::array<std::pair<char32_t, char32_t>, 2 * kMainKeyCount>;
  static char32_t find(const Pairs& pairs, std::size_t count, char32_t c);

  Pairs toOther_{};
  Pairs toEnglish_{};
  std::size_t toOtherCount_ = 0;
  std::size_t toEnglishCount_ = 0;
};

}  // namespace tavo::layout
