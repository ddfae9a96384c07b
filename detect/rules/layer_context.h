// The detection layer's language context: the language of the last word
// judged, whether converted or accepted as typed, and the script and fate
// of the word typed before. Words too short to judge by themselves follow
// it, and a word judged against it needs stronger evidence. Also the rule
// that reads the context most directly: in English text a Cyrillic word
// that is also a rare Russian word (еру) is the far more frequent English
// word (her).
#pragma once

#include <string>
#include <string_view>

#include "detect/check_result.h"
#include "detect/language.h"
#include "layout/layout_conversion.h"

namespace tavo::detect {
inline namespace lists {
class Dict;
}  // namespace lists
}  // namespace tavo::detect

namespace tavo::detect {
inline namespace rules {

// How the user types the punctuation of words typed on the wrong layout: on
// the keys of the layout that was active, as a keyboard gives it (the
// Russian comma as ?), or as the language writes it, the text's
// punctuation having been typed right.
enum class PunctuationTyping { byKeys, asTyped };

class LayerContext {
 public:
  Language language() const { return language_; }
  void setLanguage(Language language) { language_ = language; }

  // The word becomes text, meant in language to.
  CheckResult convert(std::string text, Language to, char32_t trailing = 0);
  // The word stays as typed, meant in language as (undecided: the context
  // stays too).
  CheckResult keep(Language as);

  // A word too short to judge by itself follows its neighbour: it was typed
  // on the wrong layout when the word before it was converted to the same
  // language, or when nothing came before in text of that language or of
  // none yet; never right after a word kept as typed on the same layout (a,
  // b in code).
  bool continuesWrongLayout(Language meant) const;

  // No word stands before this one: the text began or moved (a Tab, a
  // click), though its language stays.
  bool nothingBefore() const { return previousScript_ == layout::Script::unknown; }

  // The word before was converted to language meant.
  bool followsConversionTo(Language meant) const {
    return language_ == meant && previousConverted_;
  }

  // The word before was typed on the other layout than this one: the user
  // switched on purpose (a Latin term in Russian text).
  bool switchedLayoutBefore(layout::Script typed) const;

  // The word before was typed in this script and left as typed.
  bool followsKept(layout::Script typed) const {
    return previousScript_ == typed && !previousConverted_;
  }

  // The word before began with a capital: a run of capitalised words is a
  // name or a title, whose odd capitals (Vi IMproved) are meant.
  bool previousCapitalised() const { return previousCapitalised_; }

  // The word before was an initial (a capital and a full stop, typed on
  // either layout) converted to Russian: a surname follows (С.Е.Лец).
  bool followsRussianInitial() const { return previousInitial_; }

  // The words before, at least kMinEnglishTextRun of them in a row, were
  // typed on the English layout and kept as English. An English word or
  // two in Russian text (Windows Vista) are terms typed so on purpose; a
  // longer run of them is English text.
  bool inEnglishText() const {
    return language_ == Language::english && englishRun_ >= kMinEnglishTextRun;
  }
  static constexpr int kMinEnglishTextRun = 3;

  // Remembers the script (layout::detectScript) of the word just judged,
  // whether it began with a capital and whether it was converted. Words
  // without letters (numbers, a lone dash) say nothing about the layout and
  // leave it.
  void noteWord(layout::Script script, std::u32string_view codePoints, bool converted);

  // The text moved elsewhere: no word stands before the next one. The
  // language of the text, the run of English words that shows it, and how
  // its punctuation is typed stay.
  void forgetPreviousWord();

  // A word alone does not overturn what the text has shown many times: a
  // slash in text whose punctuation was typed right is a slash.
  PunctuationTyping punctuationTyping() const {
    return punctuationEvidence_ >= 0 ? PunctuationTyping::byKeys : PunctuationTyping::asTyped;
  }
  void notePunctuationTyping(PunctuationTyping shown);

 private:
  Language language_ = Language::undecided;
  layout::Script previousScript_ = layout::Script::unknown;
  bool previousConverted_ = false;
  bool previousCapitalised_ = false;
  bool previousInitial_ = false;
  int englishRun_ = 0;
  // Words that showed punctuation typed by the keys, less those that showed
  // it typed right, within kMaxPunctuationEvidence either way. A keyboard
  // gives the keys' punctuation until the text shows otherwise.
  int punctuationEvidence_ = 0;
};

// For a Latin word whose two readings are both words while Russian typed
// on the English layout goes on: the Russian reading's
// dictionary form is ranked and more frequent than the English word.
bool russianWinsByRank(const Dict& ruDict, const Dict& enDict, std::string_view russian,
                       std::string_view lowerEnglish);

// Rank override: in English text, the English reading (lowerEnglish) of a
// Russian word typed is the word meant when it is far more frequent than
// the Russian word's dictionary form, or, while English typed on the
// Russian layout goes on (the word before was converted to English), more
// frequent at all. Never right after a Latin word kept as typed: the person
// switched to the Russian layout on purpose (thanks, руку пожал).
bool englishWinsByRank(const LayerContext& context, const Dict& ruDict, const Dict& enDict,
                       std::string_view russian, std::string_view lowerEnglish);

}  // namespace rules
}  // namespace tavo::detect
