/*
 * Parses the user's word list into a lower-case set and judges a typed word against it.
 * checkCustom tries up to four lookups, and the first hit decides: the word as typed, its reading
 * on the other layout, then the same two without the last character when that character can be
 * punctuation. With no hit the verdict stays undecided, and the caller goes on to its own rules.
 */
#include "detect/dictionary/custom_dict.h"

#include "detect/dictionary/tail_rules.h"
#include "detect/text/lower_case.h"
#include "detect/text/text_split.h"
#include "unicode/unicode.h"
#include "unicode/utf8.h"

namespace tavo::detect {
inline namespace dictionary {

CustomWordSet parseCustomDict(std::string_view text) {
  CustomWordSet words;
  std::string lower;
  std::size_t pos = 0;
  // The bound is inclusive because pos moves to end + 1: for "a\nb" (size 3) it goes 0, 2, 4 and
  // stops. Empty text gets one pass, whose empty line is skipped.
  while (pos <= text.size()) {
    const std::size_t lineFeed = text.find('\n', pos);
    const std::size_t end = lineFeed == std::string_view::npos ? text.size() : lineFeed;
    const std::string_view line = utf8::trimSpace(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line.front() == '#') continue;
    assignLowerSimple(lower, line);
    // insert copies lower, so the buffer can be reused for the next line.
    if (!words.contains(lower)) words.insert(lower);
  }
  return words;
}

bool customHas(const CustomWordSet& words, std::string_view word) {
  return words.contains(std::string_view(lowerSimple(word)));
}

std::optional<char32_t> customTrailingPunct(layout::Script script, char32_t c) {
  if (script == layout::Script::cyrillic) {
    if (unicode::isPunct(c)) return c;
    return std::nullopt;
  }
  if (const char32_t symbol = layout::kEnglishRussian.shiftedDigitSymbol(c); symbol != 0)
    return symbol;
  if (layout::isKeptPunct(c) || layout::kEnglishRussian.isLetterPunctKey(c)) return c;
  return std::nullopt;
}

CustomVerdict checkCustom(std::string_view word, std::u32string_view codePoints,
                          const CustomWordSet& words, const Dict& ruDict) {
  CustomVerdict verdict;
  const layout::Script script = layout::detectScript(word);
  if (script == layout::Script::unknown) return verdict;
  const bool cyrillic = script == layout::Script::cyrillic;
  // A word meant in this layout is Russian when it is Cyrillic; a converted
  // QWERTY word is Russian, a converted Cyrillic word English.
  const auto acceptAsTyped = [&] {
    verdict.decided = true;
    if (cyrillic) verdict.markRussian = true;
    return verdict;
  };
  const auto convert = [&](std::string converted, char32_t trailing) {
    verdict.decided = true;
    verdict.wrong = true;
    verdict.converted = std::move(converted);
    verdict.markRussian = !cyrillic;
    verdict.trailing = trailing;
    return verdict;
  };

  // The typed form goes first, so a word stays as it is even when its conversion is listed too.
  if (customHas(words, word)) return acceptAsTyped();
  if (std::string converted = layout::kEnglishRussian.convert(script, word);
      customHas(words, converted)) {
    return convert(std::move(converted), 0);
  }

  // Leaves at least two code points in the prefix looked up below.
  if (codePoints.size() <= 2) return verdict;
  const char32_t last = codePoints.back();
  const std::optional<char32_t> trailing = customTrailingPunct(script, last);
  if (!trailing) return verdict;
  // The last key may be a Russian letter rather than punctuation.
  if (script == layout::Script::latin && layout::kEnglishRussian.isLetterPunctKey(last) &&
      qwertyTailIsLetter(ruDict, word)) {
    // Undecided, so that a listed prefix does not cut a real letter off the word.
    return verdict;
  }
  const std::string_view prefix = withoutLastCodePoint(word);
  if (customHas(words, prefix)) return acceptAsTyped();
  if (std::string converted = layout::kEnglishRussian.convert(script, prefix);
      customHas(words, converted)) {
    // Only the prefix is converted: with привет listed, "ghbdtn." gives привет and a trailing full
    // stop, unless the check above took the key for a letter.
    return convert(std::move(converted), *trailing);
  }
  return verdict;
}

}  // namespace dictionary
}  // namespace tavo::detect
