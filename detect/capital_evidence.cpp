#include "detect/capital_evidence.h"

#include <string>

#include "detect/dict.h"
#include "detect/lower_case.h"
#include "detect/model_evidence.h"
#include "detect/word_shape.h"
#include "unicode/utf8.h"

namespace tavo::detect {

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

bool strongRussianEvidence(const LayerParts& parts, std::string_view converted,
                           std::string_view typed) {
  const std::string lower = lowerSimple(converted);
  if (parts.ruDict.containsWord(lower)) return true;
  const std::u32string typedCodePoints = utf8::toCodePoints(typed);
  // Acronyms (IBM) are short; a word typed with Caps Lock is usually longer.
  if (isAllCapitals(typedCodePoints) && typedCodePoints.size() < kMinAllCapitalsForModel) {
    return false;
  }
  const std::u32string russian = utf8::toCodePoints(lower);
  const std::u32string english = utf8::toCodePoints(lowerSimple(typed));
  return parts.models.margin(russian, english) > kModelMargin;
}

}  // namespace tavo::detect
