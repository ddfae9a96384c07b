#include "detect/rules/capital_evidence.h"

#include "detect/lists/dict.h"
#include "detect/rules/model_evidence.h"
#include "detect/text/word_shape.h"

namespace tavo::detect {
inline namespace rules {

namespace {

// An all-capital word needs this many letters before the character models
// may vouch for it.
constexpr std::size_t kMinAllCapitalsForModel = 5;

}  // namespace

bool isAcronym(const LayerContext& context, std::u32string_view codePoints) {
  return isAllCapitals(codePoints) && (context.language() == Language::english ||
                                       (codePoints.size() <= kMaxAcronymLetters &&
                                        !context.continuesWrongLayout(Language::russian)));
}

namespace {

// lowerConverted is the reading lower-cased; lowerConvertedCodePoints()
// gives its code points, read only when the list does not decide.
template <typename CodePoints>
bool strongEvidence(const LayerParts& parts, std::string_view lowerConverted,
                    CodePoints lowerConvertedCodePoints, WordForms& typed) {
  if (parts.ruDict.containsWord(lowerConverted)) return true;
  const std::u32string_view typedCodePoints = typed.codePoints();
  // Acronyms (IBM) are short; a word typed with Caps Lock is usually longer.
  if (isAllCapitals(typedCodePoints) && typedCodePoints.size() < kMinAllCapitalsForModel) {
    return false;
  }
  return parts.models.margin(lowerConvertedCodePoints(), typed.lowerCodePoints()) > kModelMargin;
}

}  // namespace

bool strongRussianEvidence(const LayerParts& parts, WordForms& converted, WordForms& typed) {
  return strongEvidence(
      parts, converted.lower(), [&] { return converted.lowerCodePoints(); }, typed);
}

bool strongRussianEvidence(const LayerParts& parts, WordForms& typed) {
  return strongEvidence(
      parts, typed.lowerConverted(), [&] { return typed.lowerConvertedCodePoints(); }, typed);
}

}  // namespace rules
}  // namespace tavo::detect
