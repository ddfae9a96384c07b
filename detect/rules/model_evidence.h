// Evidence from the character trigram models (detect/models/char_model.h) of both
// languages, for words that neither word list knows (names, rare forms) and
// as a check on what the Russian morphology accepts; and the loading of the
// models built into the program.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "detect/check_result.h"
#include "detect/models/char_model.h"
#include "detect/rules/layer_parts.h"
#include "detect/text/word_forms.h"

namespace tavo::detect {
inline namespace rules {

// The character models judge only words with at least this many letters:
// shorter ones read plausibly in both languages.
inline constexpr std::size_t kMinModelLettersCyrillic = 3;
inline constexpr std::size_t kMinModelLettersLatin = 4;
// A reading must score this much better (mean log10 per letter) than the
// reading typed; more when the previous word went the other way.
inline constexpr double kModelMargin = 0.6;
inline constexpr double kModelMarginAgainstContext = 1.4;
// ... and the reading typed must itself be this unlikely.
inline constexpr double kModelTypedCeiling = -1.6;

class ModelEvidence {
 public:
  ModelEvidence() = default;
  ModelEvidence(CharModel russian, CharModel english) : russian_(russian), english_(english) {}

  const CharModel& russian() const { return russian_; }
  const CharModel& english() const { return english_; }

  // How much better the Russian reading scores than the English one;
  // negative when the English one reads better.
  double margin(std::u32string_view russian, std::u32string_view english) const;

  // Whether the Russian reading scores clearly better than the English
  // one, or the other way for toEnglish; the reading typed must also score
  // badly. Against the context more is needed.
  bool saysConvert(std::u32string_view russian, std::u32string_view english, bool toEnglish,
                   const LayerContext& context) const;

 private:
  CharModel russian_;
  CharModel english_;
};

// The models built into the program.
Result<ModelEvidence> loadModelEvidence();

// A Latin word that neither the Russian list nor its morphology reads as
// Russian, which only the fuzzy search of the rules could convert: the
// conversion when the models clearly prefer the Russian reading (a
// trailing punctuation character stays as typed), an empty result when the
// word reads better as English, nullopt when the models cannot tell.
// core is the word without that character, codePoints the whole word's,
// trailing the character or 0.
std::optional<CheckResult> judgeLatinByModels(LayerParts& parts, WordForms& core,
                                              std::u32string_view codePoints, char32_t trailing);

// A Cyrillic word that no list knows, whose English reading (lowerEnglish)
// the models clearly prefer.
bool modelsPreferEnglish(const LayerParts& parts, std::u32string_view codePoints,
                         std::string_view lowerEnglish);
// The same given the code points of the English reading lower-cased.
bool modelsPreferEnglish(const LayerParts& parts, std::u32string_view codePoints,
                         std::u32string_view lowerEnglish);

// After a word typed on the Russian layout, a Latin word that the rules
// convert (to converted) stays unless the case is clear: the Russian word
// is listed, or the models prefer it by far.
bool tooWeakAfterLayoutSwitch(const LayerParts& parts, WordForms& converted, WordForms& typed);

// A Russian reading that the morphology rules alone accepted (no listed
// word) but that reads better as the English word typed.
bool unlistedReadingLooksEnglish(const LayerParts& parts, WordForms& converted, WordForms& typed);

}  // namespace rules
}  // namespace tavo::detect
