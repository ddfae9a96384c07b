// A double Shift pressed right after a word ended (the user sees the
// mistake once the space is typed) converts that word and keeps what ended
// it. Pressed again right after a double-Shift conversion it extends the
// conversion to the word before, word by word, back to the start of the
// typing context: the engine erases the words and the conversion after them
// and types them all converted, and the undo shortcut puts back the whole
// phrase.
#include "base/logging.h"
#include "engine/app.h"
#include "engine/injection.h"
#include "layout/layout_conversion.h"
#include "settings/config.h"
#include "unicode/utf8.h"

namespace tavo {

PhraseHistory& App::currentWords() {
  if (const std::uint64_t generation = contextGen_.load(); wordsGeneration_ != generation) {
    words_.clear();
    wordsGeneration_ = generation;
  }
  return words_;
}

void App::noteFinishedWord(std::string_view word, char32_t boundary, bool corrected) {
  PhraseHistory& words = currentWords();
  // A corrected word is right already and starts the run anew; after Enter
  // the words before may be gone (a chat sends them).
  if (corrected || boundary == keychar::kLineFeed) {
    words.clear();
    return;
  }
  // ! and ? (and / in the default detection) stay in the word they end.
  const bool inWord =
      layout::kEnglishRussian.endsWordAttached(boundary) && word.ends_with(utf8::encode(boundary));
  words.addWord(word, inWord ? 0 : boundary);
  wordJustEnded_ = true;
}

void App::endPhraseConversion() {
  if (!phrase_.active) return;
  phrase_.active = false;
  // The converted text on screen is none of the words remembered.
  words_.clear();
}

void App::convertOnDoubleShift(TimePoint t) {
  if (extendConversion(t)) return;
  if (convertCurrentWord(t)) return;
  if (buf_->empty()) convertFinishedWord(t);
}

bool App::convertFinishedWord(TimePoint t) {
  if (!wordJustEnded_ || !cfg_.enabled || injecting.load() || !trayEnabled()) return false;
  PhraseHistory& words = currentWords();
  if (words.size() == 0) return false;
  const std::uint64_t generation = contextGen_.load();
  std::string app = frontmostApp();
  if (app == kOwnAppId) return false;
  // No key came since the word ended, so its separator is the ending key
  // alone, on screen right after it.
  const PhraseHistory::Entry& entry = words.fromEnd(0);
  std::string converted = convertOnRequest(entry.word);
  if (converted.empty()) return false;

  ReplacementJob job;
  job.kind = ReplacementJobKind::jobReplace;
  job.deleteChars = static_cast<std::int64_t>(utf8::countCodePoints(entry.word) +
                                              utf8::countCodePoints(entry.separator));
  job.text = std::move(converted) + entry.separator;
  job.word = entry.word + entry.separator;
  job.learned = entry.word;
  job.app = std::move(app);
  job.generation = generation;
  logging::vlog("Manual finished-word convert: {} → {}", utf8::quote(job.word),
                utf8::quote(job.text));
  std::string shown = job.text;
  std::string typed = job.word;
  if (!doReplace(std::move(job))) return false;
  wordJustEnded_ = false;
  phrase_ = {true, 1, std::move(shown), std::move(typed), t, generation};
  return true;
}

bool App::extendConversion(TimePoint t) {
  if (!phrase_.active || injecting.load()) return false;
  if (phrase_.generation != contextGen_.load() || t - phrase_.at > UndoState::kValidFor ||
      t < phrase_.at) {
    endPhraseConversion();
    return false;
  }
  // From here on the press belongs to the conversion, whatever becomes of it.
  PhraseHistory& words = currentWords();
  if (phrase_.words >= words.size()) return true;
  // The conversion must be on screen as made: the undo memory holds it.
  const UndoSnapshot last = undo_.peekWithApp();
  if (!last.ok || last.replaced != phrase_.shown || last.app != frontmostApp()) {
    endPhraseConversion();
    return true;
  }
  const PhraseHistory::Entry& entry = words.fromEnd(phrase_.words);
  if (looksLikeContextToJudge(entry.word, detector_.layered())) return true;
  std::string converted = convertOnRequest(entry.word);
  if (converted.empty()) converted = entry.word;  // digits alone, say: typed again as they are

  ReplacementJob job;
  job.kind = ReplacementJobKind::jobReplace;
  job.deleteChars = static_cast<std::int64_t>(utf8::countCodePoints(entry.word) +
                                              utf8::countCodePoints(entry.separator) +
                                              utf8::countCodePoints(phrase_.shown));
  job.text = std::move(converted) + entry.separator + phrase_.shown;
  job.word = entry.word + entry.separator + phrase_.typed;
  job.learns = false;
  job.app = last.app;
  job.generation = phrase_.generation;
  logging::vlog("Manual phrase convert: {} → {}", utf8::quote(job.word), utf8::quote(job.text));
  std::string shown = job.text;
  std::string typed = job.word;
  if (!doReplace(std::move(job))) return true;
  ++phrase_.words;
  phrase_.shown = std::move(shown);
  phrase_.typed = std::move(typed);
  phrase_.at = t;
  return true;
}

}  // namespace tavo
