// The default detection: a second opinion before and after the dictionary
// rules (detect/dictionary_rules.h). The rules alone miss words that
// neither word list knows (names, rare forms, typed English after a
// Russian-looking word) and convert some English words that the Russian
// morphology accepts. The layer adds, in this order of value:
//
// - punctuation split: a Cyrillic word is judged without one trailing
//   punctuation character, which is kept (ше. is it.); a Latin word whose
//   core without it is an English word stays;
// - the character trigram models (detect/char_model.h) for words that
//   neither list knows;
// - rank override: in English text a Cyrillic word that is also a Russian
//   word (еру) becomes English when the English word is far more frequent;
// - one-letter words and initials in context (D is В, ф is a);
// - English titles (ьк. is mr.), trailing х, ъ, ё kept as letters;
// - stronger evidence than morphology for capitalised Latin words (IBM
//   stays, it is not ШИЬ).
//
// It keeps a language context of its own: the language of the last word
// judged, whether converted or accepted as typed.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "detect/char_model.h"
#include "detect/check_result.h"
#include "detect/keymap.h"
#include "detect/language.h"
#include "settings/error.h"

namespace tavo::detect {

class Dict;
class DictionaryRules;

// Each part of the layer can be switched off, to measure what it is worth.
struct LayerFeatures {
  bool punctuationSplit = true;
  bool charModel = true;
  bool rankOverride = true;
  bool oneLetterWords = true;
  bool titles = true;
  bool trailingLetters = true;
  bool capitalEvidence = true;
  // Latin words accepted as English make the context English.
  bool englishContext = true;
  // A Latin word after a word typed on the Russian layout converts only on
  // clear evidence.
  bool switchEvidence = true;
  // Russian readings found by the morphology rules alone must also look
  // Russian to the character models.
  bool morphologyCheck = true;
  // Words with a typographic apostrophe (don’t, dogs’) are judged as the
  // editor that printed it meant them.
  bool curlyApostrophes = true;
};

class DetectionLayer {
 public:
  // Both dictionaries must outlive the layer.
  DetectionLayer(const Dict& ruDict, const Dict& enDict, CharModel ruModel, CharModel enModel,
                 LayerFeatures features = {});

  // Judges one word as typed, asking rules where the layer has no better
  // evidence. Checks run one at a time under the layer's lock; rules take
  // their own lock inside it and never call the layer.
  CheckResult judge(DictionaryRules& rules, std::string_view word);

  Language languageContext() const;

 private:
  // Each of these runs with mu_ held.
  CheckResult judgeOneLetter(char32_t c);
  CheckResult judgeAfterShiftedLetterKey(DictionaryRules& rules, std::string_view word,
                                         std::u32string_view codePoints);
  CheckResult judgeCyrillic(DictionaryRules& rules, std::string_view word,
                            std::u32string_view codePoints);
  std::optional<CheckResult> judgePunctuationTypedAsLetters(std::string_view word,
                                                            std::u32string_view codePoints);
  CheckResult judgeCyrillicCore(DictionaryRules& rules, std::string_view core,
                                std::u32string_view codePoints);
  CheckResult judgeLatin(DictionaryRules& rules, std::string_view word,
                         std::u32string_view codePoints);
  CheckResult judgeWord(DictionaryRules& rules, std::string_view word);
  CheckResult judgeWithCurlyApostrophe(DictionaryRules& rules, std::string_view word);
  CheckResult judgeBeforeClosing(DictionaryRules& rules, std::string_view word,
                                 std::size_t closingBytes);
  bool continuesWrongLayout(Language meant) const;
  bool switchedLayoutBefore(keymap::Script typed) const;
  std::optional<CheckResult> judgeDotted(std::string_view word);
  CheckResult judgeLetterWithPunct(char32_t letter, char32_t punct);
  CheckResult judgeLatinByRules(DictionaryRules& rules, std::string_view word,
                                std::u32string_view codePoints, bool onlyFuzzyLeft);

  CheckResult byRules(DictionaryRules& rules, std::string_view word);
  CheckResult convert(std::string text, Language to, char32_t trailing = 0);
  CheckResult keep(Language as);

  // How much better the Russian reading scores than the English one, or
  // the other way for toEnglish; the reading typed must also score badly.
  bool modelSaysConvert(std::u32string_view russian, std::u32string_view english,
                        bool toEnglish) const;
  double modelMargin(std::u32string_view russian, std::u32string_view english) const;
  bool strongRussianEvidence(std::string_view converted, std::string_view typed) const;

  mutable std::mutex mu_;
  const Dict& ruDict_;
  const Dict& enDict_;
  CharModel ruModel_;
  CharModel enModel_;
  LayerFeatures features_;
  Language previous_ = Language::undecided;
  // The script the word before was typed in, and whether it was converted.
  keymap::Script previousScript_ = keymap::Script::unknown;
  bool previousConverted_ = false;
};

// A one-letter word that the layer may convert besides the rules' own
// (capital D, F, B... on QWERTY; ф, Ф, Ш on the Russian layout).
bool isLayerOneLetterWord(char32_t c);

// The layer with the character models built into the program.
Result<std::unique_ptr<DetectionLayer>> makeDetectionLayer(const Dict& ruDict, const Dict& enDict,
                                                           LayerFeatures features = {});

}  // namespace tavo::detect
