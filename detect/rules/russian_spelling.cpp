#include "detect/rules/russian_spelling.h"

#include "detect/text/word_shape.h"

namespace tavo::detect {
inline namespace rules {

namespace {

bool isVowel(char32_t c) {
  switch (c) {
    case U'а':
    case U'е':
    case U'ё':
    case U'и':
    case U'о':
    case U'у':
    case U'ы':
    case U'э':
    case U'ю':
    case U'я':
      return true;
    default:
      return false;
  }
}

bool isSign(char32_t c) {
  return c == U'ь' || c == U'ъ';
}

// ж ш ч щ are followed by и а у, never by ы я (жюри and брошюра write ю).
bool isHushing(char32_t c) {
  return c == U'ж' || c == U'ш' || c == U'ч' || c == U'щ';
}

bool breaksPair(char32_t before, char32_t c) {
  if (isSign(c)) return isVowel(before) || isSign(before) || before == U'й';
  if (isHushing(before)) return c == U'ы' || c == U'я';
  // The hard sign only separates a prefix from е ё ю я.
  if (before == U'ъ') return c != U'е' && c != U'ё' && c != U'ю' && c != U'я';
  return false;
}

}  // namespace

bool breaksRussianSpelling(std::u32string_view word) {
  char32_t before = 0;
  for (const char32_t raw : word) {
    const char32_t c = lowerRussian(raw);
    if (c < U'а' || (c > U'я' && c != U'ё')) {
      // A hard sign that ends a word is old spelling.
      if (before == U'ъ') return true;
      before = 0;
      continue;
    }
    if (before == 0 ? (isSign(c) || c == U'ы') : breaksPair(before, c)) return true;
    before = c;
  }
  return before == U'ъ';
}

}  // namespace rules
}  // namespace tavo::detect
