#include "detect/rules/model_evidence.h"

#include <algorithm>
#include <string>

#include "detect/dictionary/tail_rules.h"
#include "detect/lists/dict.h"
#include "detect/rules/capital_evidence.h"
#include "detect/text/lower_case.h"
#include "detect/text/text_split.h"
#include "detect/text/word_shape.h"
#include "layout/layout_conversion.h"
#include "unicode/utf8.h"

namespace tavo::detect {
inline namespace rules {

namespace {

// An inflected form this long counts as a listed word after a switch of
// layouts; shorter ones match too many Latin tokens.
constexpr std::size_t kMinInflectedLetters = 7;

}  // namespace

double ModelEvidence::margin(std::u32string_view russian, std::u32string_view english) const {
  return russian_.score(russian) - english_.score(english);
}

bool ModelEvidence::saysConvert(std::u32string_view russian, std::u32string_view english,
                                bool toEnglish, const LayerContext& context) const {
  const double russianScore = russian_.score(russian);
  const double englishScore = english_.score(english);
  // Against the context, or after a word typed on the other layout (a Latin
  // term in Russian text was typed so on purpose), the evidence must be
  // stronger.
  const Language against = toEnglish ? Language::russian : Language::english;
  const layout::Script typed = toEnglish ? layout::Script::cyrillic : layout::Script::latin;
  // A switch to the Russian layout inside English text is a word of it
  // typed on the wrong layout, not a Russian term; Latin terms in Russian
  // text are common, and keep the stronger need.
  const bool termTypedOnPurpose = context.switchedLayoutBefore(typed) &&
                                  !(toEnglish && context.language() == Language::english);
  const double needed = context.language() == against || termTypedOnPurpose
                            ? kModelMarginAgainstContext
                            : kModelMargin;
  if (toEnglish) return englishScore - russianScore > needed && russianScore < kModelTypedCeiling;
  return russianScore - englishScore > needed && englishScore < kModelTypedCeiling;
}

Result<ModelEvidence> loadModelEvidence() {
  Result<ModelEvidence> result;
  Result<CharModel> ru = loadCharModel("ru");
  if (ru.failed()) {
    result.error = ru.error;
    return result;
  }
  Result<CharModel> en = loadCharModel("en");
  if (en.failed()) {
    result.error = en.error;
    return result;
  }
  result.value = ModelEvidence(ru.value, en.value);
  return result;
}

std::optional<CheckResult> judgeLatinByModels(LayerParts& parts, WordForms& core,
                                              std::u32string_view codePoints, char32_t trailing) {
  const std::u32string_view coreCodePoints = core.codePoints();
  const std::u32string_view russian = core.convertedCodePoints();
  if (hasDigit(codePoints) ||
      parts.models.russian().alphabetLetters(russian) < kMinModelLettersLatin ||
      !std::all_of(coreCodePoints.begin(), coreCodePoints.end(), isLatinLetterOrLayoutKey)) {
    return std::nullopt;
  }
  const std::u32string_view english = core.lowerCodePoints();
  const bool capitalised = isUpperLatin(codePoints.front());
  if (parts.models.saysConvert(russian, english, false, parts.context) &&
      (!parts.features.capitalEvidence || !capitalised || strongRussianEvidence(parts, core))) {
    return parts.context.convert(std::string(core.converted()), Language::russian,
                                 trailing != 0 ? trailingSymbol(trailing) : U'\0');
  }
  // Reads better as English: the fuzzy search has nothing to add.
  if (parts.models.margin(russian, english) < 0) return CheckResult{};
  return std::nullopt;
}

bool modelsPreferEnglish(const LayerParts& parts, std::u32string_view codePoints,
                         std::string_view lowerEnglish) {
  return !hasDigit(codePoints) &&
         parts.models.russian().alphabetLetters(codePoints) >= kMinModelLettersCyrillic &&
         parts.models.saysConvert(codePoints, utf8::toCodePoints(lowerEnglish), true,
                                  parts.context);
}

bool modelsPreferEnglish(const LayerParts& parts, std::u32string_view codePoints,
                         std::u32string_view lowerEnglish) {
  return !hasDigit(codePoints) &&
         parts.models.russian().alphabetLetters(codePoints) >= kMinModelLettersCyrillic &&
         parts.models.saysConvert(codePoints, lowerEnglish, true, parts.context);
}

bool tooWeakAfterLayoutSwitch(const LayerParts& parts, WordForms& converted, WordForms& typed) {
  const std::size_t letters = converted.lowerCodePoints().size();
  // A listed word, or a longer inflected form of one (ghjdthre is проверку).
  const bool listed =
      (parts.ruDict.containsWord(converted.lower()) && letters >= 3) ||
      (letters >= kMinInflectedLetters && inflectedFormRank(parts.ruDict, converted.lower()) != 0);
  return !listed && parts.models.margin(converted.lowerCodePoints(), typed.lowerCodePoints()) <=
                        kModelMarginAgainstContext;
}

bool unlistedReadingLooksEnglish(const LayerParts& parts, WordForms& converted, WordForms& typed) {
  return !parts.ruDict.containsWord(converted.lower()) &&
         parts.models.margin(converted.codePoints(), typed.lowerCodePoints()) < 0;
}

}  // namespace rules
}  // namespace tavo::detect
