#include "detect/model_evidence.h"

#include "detect/keymap.h"

namespace tavo::detect {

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
  const double needed = context.language() == against || context.switchedLayoutBefore(typed)
                            ? kModelMarginAgainstContext
                            : kModelMargin;
  if (toEnglish) return englishScore - russianScore > needed && russianScore < kModelTypedCeiling;
  return russianScore - englishScore > needed && englishScore < kModelTypedCeiling;
}

Result<ModelEvidence> loadModelEvidence() {
  Result<ModelEvidence> result;
  Result<CharModel> ru = LoadCharModel("ru");
  if (ru.failed()) {
    result.error = ru.error;
    return result;
  }
  Result<CharModel> en = LoadCharModel("en");
  if (en.failed()) {
    result.error = en.error;
    return result;
  }
  result.value = ModelEvidence(ru.value, en.value);
  return result;
}

}  // namespace tavo::detect
