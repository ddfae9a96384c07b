// The default detection: a second opinion before and after the dictionary
// rules (detect/dictionary/dictionary_rules.h). The rules alone miss words that
// neither word list knows (names, rare forms, typed English after a
// Russian-looking word) and convert some English words that the Russian
// morphology accepts. The layer decides the order in which its rules are
// asked; the rules themselves live by family:
//
// - detect/rules/punctuation_split.h: what belongs to the word and what only
//   ends it (ше. is it., it. stays, нщгю is you., f.rheukjd is а.круглов);
// - detect/rules/model_evidence.h: the character trigram models, for words that
//   neither list knows and as a check on the morphology;
// - detect/rules/layer_context.h: the language context, and the rank override
//   (in English text еру is her);
// - detect/rules/short_words.h: one-letter words, initials and titles in context
//   (D is В, ф is a, ьк. is mr.);
// - detect/rules/capital_evidence.h: acronyms and capitalised Latin words (IBM
//   stays, it is not ШИЬ);
// - detect/rules/token_context.h: short Latin tokens the text around them shows
//   as meant (2 gb, Rust vs C++, @bob, C#), with the unit symbols and
//   abbreviations of detect/lists/unit_tokens.h;
// - detect/lists/technical_tokens.h: program names and acronyms typed in
//   Russian text (gtk stays, it is not пел);
// - detect/rules/code_context.h: Latin words joined to code or a path by the
//   characters typed around them (buf_len, open(2), /usr/share/);
// - detect/lists/english_words.h: rarer English words and names among English
//   words (ye stays, it is not ну);
// - detect/rules/case_slips.h: Caps Lock left on and a Shift held too long
//   (hELLO and HEllo are Hello, gHBDTN is Привет);
// - detect/rules/russian_spelling.h: letter sequences Russian never writes, for
//   readings the morphology accepts by their endings (Lem, is not Дуь,);
// - detect/text/word_shape.h: the letter-case and punctuation tests they share;
// - detect/text/word_forms.h: the forms of the word judged that they read (its
//   code points, lower case and other layout's reading), computed once for
//   all of them and for the dictionary rules.
//
// A new rule goes into the family whose evidence it reads, and is asked
// here at the point in the order where it should win over what follows.
//
// Its context is its own: the language of the last word judged, whether
// converted or accepted as typed.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "detect/check_result.h"
#include "detect/language.h"
#include "detect/lists/english_words.h"
#include "detect/lists/technical_tokens.h"
#include "detect/lists/unit_tokens.h"
#include "detect/rules/layer_parts.h"
#include "detect/rules/model_evidence.h"
#include "detect/rules/short_words.h"  // isLayerOneLetterWord, which the engine's skip rules read
#include "detect/text/word_forms.h"
#include "detect/word_edges.h"
#include "layout/punctuation_conversion.h"

namespace tavo::detect {
inline namespace dictionary {
class DictionaryRules;
}  // namespace dictionary
}  // namespace tavo::detect

namespace tavo::detect {
inline namespace lists {
class Dict;
}  // namespace lists
}  // namespace tavo::detect

namespace tavo::detect {
inline namespace rules {

class DetectionLayer {
 public:
  // Both dictionaries must outlive the layer.
  DetectionLayer(const Dict& ruDict, const Dict& enDict, ModelEvidence models,
                 LayerFeatures features = {}, TechnicalTokens technical = {},
                 EnglishWords englishWords = {}, UnitTokens units = {});

  DetectionLayer(const DetectionLayer&) = delete;
  DetectionLayer& operator=(const DetectionLayer&) = delete;

  // Judges one word as typed, asking rules where the layer has no better
  // evidence; edges are the characters typed around it, as far as known.
  // Checks run one at a time under the layer's lock; rules take their own
  // lock inside it and never call the layer.
  CheckResult judge(DictionaryRules& rules, std::string_view word, WordEdges edges = {});

  Language languageContext() const;

  // For a word the user asked to convert, whose verdict holds the whole
  // word converted by the layouts' tables: its punctuation keys as a word
  // judged wrong gets them (detect/rules/key_conversion.h).
  void convertPunctuationOnRequest(std::string_view word, CheckResult& verdict);

  // The text being typed moved elsewhere (a click, another program): the
  // next word has no word before it, though the language of the text stays.
  // Takes no lock, so the thread that sees the move never waits for a
  // check; the next check applies it.
  void noteContextMoved() { contextMoved_.store(true, std::memory_order_release); }

  // The keys whose punctuation words judged wrong are converted through;
  // the standard Russian layout's until set.
  void setPunctuationConversion(const layout::PunctuationConversion& keys);

 private:
  // Each of these runs with mu_ held.
  // A part of the word being judged (without its punctuation), as a word
  // of its own.
  CheckResult judgeWord(DictionaryRules& rules, std::string_view word);
  CheckResult judgeWord(DictionaryRules& rules, WordForms& forms);
  CheckResult judgeWithCurlyApostrophe(DictionaryRules& rules, std::string_view word);
  CheckResult judgeBeforeClosing(DictionaryRules& rules, std::string_view word,
                                 std::size_t closingBytes);
  CheckResult judgeBeforeClosingKeys(DictionaryRules& rules, std::string_view word,
                                     std::size_t closingBytes);
  CheckResult judgeAfterShiftedLetterKey(DictionaryRules& rules, WordForms& forms);
  CheckResult judgeCyrillic(DictionaryRules& rules, WordForms& forms);
  CheckResult judgeCyrillicCore(DictionaryRules& rules, WordForms& forms);
  CheckResult judgeLatin(DictionaryRules& rules, WordForms& forms);
  CheckResult judgeLatinByRules(DictionaryRules& rules, WordForms& forms, bool onlyFuzzyLeft);

  // The forms of a word about to be judged, in a record of its own: a word
  // is judged again without its punctuation while the forms of the whole
  // word are still read. The records are kept for the next words.
  class FormsInUse;
  WordForms& beginForms();

  mutable std::mutex mu_;
  const ModelEvidence models_;
  const TechnicalTokens technical_;
  const EnglishWords englishWords_;
  const UnitTokens units_;
  LayerParts parts_;
  layout::PunctuationConversion keys_;
  // Around the word being judged.
  WordEdges edges_;
  // One record per word being judged, the whole word first; formsInUse_ of
  // them are in use.
  std::vector<std::unique_ptr<WordForms>> forms_;
  std::size_t formsInUse_ = 0;
  std::atomic<bool> contextMoved_{false};
};

// The layer with the character models, the technical tokens, the English
// words, the unit symbols and the abbreviations built into the program.
Result<std::unique_ptr<DetectionLayer>> makeDetectionLayer(const Dict& ruDict, const Dict& enDict,
                                                           LayerFeatures features = {});

}  // namespace rules
}  // namespace tavo::detect
