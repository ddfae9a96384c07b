// The user's custom dictionary: words that override the detector. A word of
// the set typed as listed is never converted; typed in the other layout it
// is always converted. The set is parsed from custom_dict.txt, published to
// the Detector as an immutable snapshot, and consulted before every other
// step of a check.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "layout/layout_conversion.h"

namespace tavo::detect {
inline namespace lists {
class Dict;
}  // namespace lists
}  // namespace tavo::detect

namespace tavo::detect {
inline namespace dictionary {

struct TransparentStringHash {
  using is_transparent = void;  // NOLINT(readability-identifier-naming): the standard's name
  std::size_t operator()(std::string_view s) const noexcept {
    return std::hash<std::string_view>{}(s);
  }
};

// Lower-case entries; looked up with string views without copying.
using CustomWordSet = std::unordered_set<std::string, TransparentStringHash, std::equal_to<>>;

// One entry per line (split at LF): trimmed of surrounding white space, so
// CR LF ends work; empty lines and lines starting with # are skipped; the
// rest lower-cased (simple mapping), inner spaces kept. A byte-order mark is
// not removed, and invalid UTF-8 becomes U+FFFD. Duplicates collapse.
CustomWordSet parseCustomDict(std::string_view text);

// Whether the lower-cased word is in the set.
bool customHas(const CustomWordSet& words, std::string_view word);

// The punctuation character a word's last code point stands for when it
// ends the word: for a Cyrillic word any Unicode punctuation as itself; for
// another script a shifted digit-row symbol as its Russian-layout symbol,
// and ! ? and the letter-carrying punctuation keys as themselves.
std::optional<char32_t> customTrailingPunct(layout::Script script, char32_t c);

// What the custom step decided, with the effects the detector applies.
struct CustomVerdict {
  bool decided = false;
  bool wrong = false;
  std::string converted;
  // The language to mark in the detector's context, if any (true: Russian).
  std::optional<bool> markRussian;
  // The trailing punctuation character of a conversion, 0 when none.
  char32_t trailing = 0;
};

// The custom step for word (its code points given) against a non-empty set.
// ruDict decides whether a trailing punctuation key is a letter.
CustomVerdict checkCustom(std::string_view word, std::u32string_view codePoints,
                          const CustomWordSet& words, const Dict& ruDict);

}  // namespace dictionary
}  // namespace tavo::detect
