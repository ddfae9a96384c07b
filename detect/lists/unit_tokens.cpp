/*
 * Loads two word lists together and looks Latin letters up in either by one shared path, which
 * lower-cases them into a LatinKey first, so MHz is asked for as mhz.
 */
#include "detect/lists/unit_tokens.h"

#include <utility>

namespace tavo::detect {
inline namespace lists {

namespace {

// The caller has taken the number and punctuation off already.
bool isNeverClosing(char32_t) {
  return false;
}

bool isListed(const WordSet& words, std::u32string_view letters) {
  if (words.empty()) return false;
  LatinKey key;
  // The key is filled by read, so it must succeed before lower() is used.
  return key.read(letters, isNeverClosing) && words.contains(key.lower());
}

}  // namespace

Result<UnitTokens> loadUnitTokens() {
  Result<UnitTokens> result;
  Result<WordSet> units = WordSet::builtIn("units");
  // Either list failing fails the whole load: the result then carries that list's error and empty
  // sets.
  if (units.failed()) {
    result.error = std::move(units.error);
    return result;
  }
  Result<WordSet> abbreviations = WordSet::builtIn("abbreviations");
  if (abbreviations.failed()) {
    result.error = std::move(abbreviations.error);
    return result;
  }
  result.value = UnitTokens{std::move(units.value), std::move(abbreviations.value)};
  return result;
}

bool isUnitSymbol(const UnitTokens& tokens, std::u32string_view letters) {
  return isListed(tokens.units, letters);
}

bool isAbbreviation(const UnitTokens& tokens, std::u32string_view letters) {
  return isListed(tokens.abbreviations, letters);
}

}  // namespace lists
}  // namespace tavo::detect
