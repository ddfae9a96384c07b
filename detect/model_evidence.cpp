/*
 * Weighs a word's Russian reading against its English one by scoring both with per-language
 * character models, where the higher score marks the likelier language. The models are loaded
 * together once and then reached through LayerParts, beside the context and the Russian
 * dictionary. Latin input is converted, declared settled or passed on, while the remaining checks
 * answer yes or no about a reading the caller already has.
 */
#include "detect/model_evidence.h"

#include <algorithm>
#include <string>

#include "detect/capital_evidence.h"
#include "detect/dict.h"
#include "detect/keymap.h"
#include "detect/lower_case.h"
#include "detect/text_split.h"
#include "detect/word_shape.h"
#include "unicode/utf8.h"

namespace tavo::detect {

// Positive when the Russian reading scores higher, negative when the English one does, and 0 on a
// tie.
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
  const keymap::Script typed = toEnglish ? keymap::Script::cyrillic : keymap::Script::latin;
  // Either condition alone raises the bar. With toEnglish false, that is an English context or an
  // earlier switched word typed in Latin.
  const double needed = context.language() == against || context.switchedLayoutBefore(typed)
                            ? kModelMarginAgainstContext
                            : kModelMargin;
  // A wide gap is not enough: the text as typed must also score below the ceiling, so a word that
  // reads well as it stands is kept.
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
  // Reached only once the Russian model has loaded, so when both would fail the Russian error is
  // the one reported.
  Result<CharModel> en = loadCharModel("en");
  if (en.failed()) {
    result.error = en.error;
    return result;
  }
  result.value = ModelEvidence(ru.value, en.value);
  return result;
}

// An engaged result ends the matter, either with a conversion or, when empty, with the word left
// alone; nullopt means the models could not decide. The word must not be empty, since its last and
// first code points are read unchecked.
std::optional<CheckResult> judgeLatinByModels(LayerParts& parts, std::string_view word,
                                              std::u32string_view codePoints) {
  // The models judge the word without a trailing punctuation character,
  // which stays as typed.
  const char32_t last = codePoints.back();
  // Three code points such as "ab," are judged as "ab", but the two of "a," stay whole.
  const bool trailing = codePoints.size() > 2 && isTrailingPunct(last);
  const std::string_view core = trailing ? withoutLastCodePoint(word) : word;
  const std::u32string coreCodePoints = utf8::toCodePoints(core);
  std::string russianText = keymap::qwertyToRussian(core);
  const std::u32string russian = utf8::toCodePoints(russianText);
  if (hasDigit(codePoints) ||
      parts.models.russian().alphabetLetters(russian) < kMinModelLettersLatin ||
      !std::all_of(coreCodePoints.begin(), coreCodePoints.end(), isLatinLetterOrLayoutKey)) {
    return std::nullopt;
  }
  const std::u32string english = utf8::toCodePoints(lowerSimple(core));
  const bool capitalised = isUpperLatin(codePoints.front());
  if (parts.models.saysConvert(russian, english, false, parts.context) &&
      (!parts.features.capitalEvidence || !capitalised ||
       strongRussianEvidence(parts, russianText, core))) {
    return parts.context.convert(std::move(russianText), Language::russian,
                                 trailing ? trailingSymbol(last) : U'\0');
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

bool tooWeakAfterLayoutSwitch(const LayerParts& parts, std::string_view converted,
                              std::string_view lowerTyped) {
  const std::string lower = lowerSimple(converted);
  // Counts letters, not bytes: a two-letter Cyrillic word takes four bytes yet is still left to
  // the models.
  const bool listed = parts.ruDict.containsWord(lower) && utf8::countCodePoints(lower) >= 3;
  return !listed &&
         parts.models.margin(utf8::toCodePoints(lower), utf8::toCodePoints(lowerTyped)) <=
             kModelMarginAgainstContext;
}

bool unlistedReadingLooksEnglish(const LayerParts& parts, std::string_view converted,
                                 std::string_view lowerTyped) {
  return !parts.ruDict.containsWord(lowerSimple(converted)) &&
         parts.models.margin(utf8::toCodePoints(converted), utf8::toCodePoints(lowerTyped)) < 0;
}

}  // namespace tavo::detect
