/*
 * Answers yes-or-no questions about a word's letters and about single characters, keeping no state
 * between calls. Letter case comes from the header's ranges, while the punctuation key tests ask
 * the layout tables.
 */
#include "detect/text/word_shape.h"

#include <algorithm>

#include "layout/layout_conversion.h"

namespace tavo::detect {
inline namespace text {

bool hasDigit(std::u32string_view codePoints) {
  return std::any_of(codePoints.begin(), codePoints.end(),
                     [](char32_t c) { return c >= U'0' && c <= U'9'; });
}

bool isMixedScript(std::u32string_view codePoints) {
  const bool latin = std::any_of(codePoints.begin(), codePoints.end(), layout::isLatinLetter);
  const bool russian = std::any_of(codePoints.begin(), codePoints.end(), layout::isRussianLetter);
  return latin && russian;
}

bool isCamelCase(std::u32string_view codePoints) {
  // Starts at 1 so that each letter has one before it; empty and one-letter words give false.
  for (std::size_t i = 1; i < codePoints.size(); ++i) {
    if (isUpper(codePoints[i]) && isLower(codePoints[i - 1])) return true;
  }
  return false;
}

bool isAllCapitals(std::u32string_view codePoints) {
  // Digits and signs pass the small-letter test too, so a capital must also be found: A1 passes,
  // 12 does not.
  return codePoints.size() >= 2 &&
         std::all_of(codePoints.begin(), codePoints.end(),
                     [](char32_t c) { return !isLower(c); }) &&
         std::any_of(codePoints.begin(), codePoints.end(), isUpper);
}

bool isTrailingPunct(char32_t c) {
  return layout::kEnglishRussian.isLetterPunctKey(c) || layout::isKeptPunct(c) ||
         layout::kEnglishRussian.isShiftedDigitKey(c);
}

char32_t trailingSymbol(char32_t c) {
  return layout::kEnglishRussian.isShiftedDigitKey(c)
             ? layout::kEnglishRussian.shiftedDigitSymbol(c)
             : c;
}

bool isPunctuationLetter(char32_t c) {
  // Six letters, each in both cases, since Shift types the capital on the same key; ё is not among
  // them.
  switch (c) {
    case U'ю':
    case U'б':
    case U'ж':
    case U'Ж':
    case U'э':
    case U'Э':
    case U'х':
    case U'ъ':
    case U'Б':
    case U'Ю':
    case U'Х':
    case U'Ъ':
      return true;
    default:
      return false;
  }
}

bool isLatinLetterOrLayoutKey(char32_t c) {
  return layout::isLatinLetter(c) || layout::kEnglishRussian.isLetterPunctKey(c);
}

}  // namespace text
}  // namespace tavo::detect
