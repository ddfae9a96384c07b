#include "engine/word_replacement.h"

#include <algorithm>

#include "detect/detector.h"
#include "layout/layout_conversion.h"
#include "unicode/utf8.h"

namespace tavo {

inline namespace engine {

WordReplacement replacementForWrongWord(std::string_view word, const detect::CheckResult& verdict) {
  const std::u32string codePoints = utf8::toCodePoints(word);
  const auto n = static_cast<std::int64_t>(codePoints.size());
  const bool endsInKeptPunct = n > 0 && layout::kEnglishRussian.endsWordAttached(codePoints.back());

  WordReplacement replacement;
  replacement.text = verdict.converted;
  if (verdict.trailing != 0) {
    utf8::append(replacement.text, verdict.trailing);
    // Ended by ! or ?: that key is the trailing character, typed right
    // after the converted word and not a second time.
    replacement.deleteChars = endsInKeptPunct ? n - 1 : n;
    replacement.typesBoundary = !endsInKeptPunct;
    // The verdict may stand for less than the word (its trailing mark was
    // judged before the ! or ? being typed): that key still goes last. A
    // verdict that covers every key has converted the last one already.
    const std::size_t covered = utf8::countCodePoints(verdict.converted) + 1;
    if (endsInKeptPunct && covered < codePoints.size()) {
      utf8::append(replacement.text, codePoints.back());
    }
    return replacement;
  }
  if (endsInKeptPunct) {
    // Converted as a whole, so the conversion normally ends with the ! or ?
    // being typed already; never lose that key whatever it ends with.
    const std::string ending = utf8::encode(codePoints.back());
    if (!replacement.text.ends_with(ending)) replacement.text += ending;
    replacement.deleteChars = n - 1;
    replacement.typesBoundary = false;
    return replacement;
  }
  replacement.deleteChars = n;
  return replacement;
}

std::string learnedWord(std::string_view word, const detect::CheckResult& verdict) {
  std::u32string codePoints = utf8::toCodePoints(word);
  if (!codePoints.empty() && layout::isKeptPunct(codePoints.back())) codePoints.pop_back();
  if (verdict.trailing != 0) {
    // Conversion maps key to key, so the converted word covers as many
    // code points of the typed one.
    codePoints.resize(std::min(codePoints.size(), utf8::countCodePoints(verdict.converted)));
  }
  return utf8::fromCodePoints(codePoints);
}

WordReplacement replacementAtEnter(std::string_view word, const detect::CheckResult& verdict) {
  WordReplacement replacement;
  replacement.deleteChars = static_cast<std::int64_t>(utf8::countCodePoints(word));
  replacement.text = verdict.converted;
  if (verdict.trailing != 0) utf8::append(replacement.text, verdict.trailing);
  return replacement;
}

}  // namespace engine
}  // namespace tavo
