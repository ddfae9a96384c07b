#include "layout/punctuation_conversion.h"

#include "unicode/unicode.h"

namespace tavo::layout {

namespace {

// Letters go through the letter tables, and a digit turned into punctuation
// (or back) would break every number typed inside a word.
bool isPunctuation(char32_t c) {
  return c != 0 && !unicode::isLetter(c) && !unicode::isDecimalDigit(c) &&
         !unicode::isWhiteSpace(c);
}

}  // namespace

PunctuationConversion::PunctuationConversion()
    : PunctuationConversion(kUsEnglish, kStandardRussian) {}

PunctuationConversion::PunctuationConversion(const KeyboardLayout& english,
                                             const KeyboardLayout& other) {
  const auto add = [&](char32_t en, char32_t ot) {
    if (en == ot || !isPunctuation(en) || !isPunctuation(ot)) return;
    // The first key that types a character decides.
    if (find(toOther_, toOtherCount_, en) == 0) toOther_[toOtherCount_++] = {en, ot};
    if (find(toEnglish_, toEnglishCount_, ot) == 0) toEnglish_[toEnglishCount_++] = {ot, en};
  };
  for (std::size_t i = 0; i < kMainKeyCount; ++i) {
    add(english.keys()[i].plain, other.keys()[i].plain);
    add(english.keys()[i].shifted, other.keys()[i].shifted);
  }
}

char32_t PunctuationConversion::find(const Pairs& pairs, std::size_t count, char32_t c) {
  for (std::size_t i = 0; i < count; ++i) {
    if (pairs[i].first == c) return pairs[i].second;
  }
  return 0;
}

char32_t PunctuationConversion::toOther(char32_t typedOnEnglish) const {
  return find(toOther_, toOtherCount_, typedOnEnglish);
}

char32_t PunctuationConversion::toEnglish(char32_t typedOnOther) const {
  return find(toEnglish_, toEnglishCount_, typedOnOther);
}

}  // namespace tavo::layout
