#include "engine/typing.h"

#include "base/logging.h"
#include "engine/injection.h"
#include "engine/platform.h"
#include "engine/word_replacement.h"
#include "layout/layout_conversion.h"
#include "learn/rollback.h"
#include "settings/config.h"
#include "unicode/utf8.h"

namespace tavo {

inline namespace engine {

namespace {

// Keys that end the typing context: navigation, Tab, Escape, F-keys.
bool isNavigationEvent(KeyCode k, KeyChar c) {
  return isContextEndingChar(c) || isNavigationKey(k) || k == keycode::kTab ||
         k == keycode::kEscape;
}

bool isEnter(KeyCode k, KeyChar c) {
  return k == keycode::kReturn || k == keycode::kKeypadEnter || isEnterChar(c);
}

}  // namespace

TypingCore::TypingCore(settings::Config& cfg, ExceptionStore* store, detect::Detector& detector,
                       RollbackTracker* tracker, UndoState& undo, FocusFacts& focus)
    : cfg_(cfg), store_(store), detector_(detector), tracker_(tracker), undo_(undo), focus_(focus) {
  // The detection layer judges words that start with a shifted letter key.
  buf_.setShiftedLetterKeysStartWords(detector_.layered());
  buf_.setCurlyApostrophesInWords(detector_.layered());
  buf_.setSlashEndsWordAttached(detector_.layered());
}

TypingCore::Reaction TypingCore::onKey(const KeyEvent& event, TimePoint t) {
  Reaction reaction;
  reaction.swallow = processKey(event, t, reaction);
  return reaction;
}

void TypingCore::offer(Reaction& reaction, ReplacementJob job, Pending after) {
  reaction.job = std::move(job);
  pending_ = std::move(after);
}

void TypingCore::settle(bool queued) {
  Pending done = std::move(pending_);
  pending_ = {};
  if (!queued) return;
  if (done.clearWord) buf_.clear();
  if (done.clearWords) currentWords().clear();
  if (done.wordNoLongerEnded) wordJustEnded_ = false;
  if (done.consumeUndo) {
    undo_.consumeIfMatches(done.consumeUndo->original, done.consumeUndo->replaced,
                           done.consumeUndo->app);
  }
  if (done.phrase) phrase_ = std::move(*done.phrase);
}

void TypingCore::endContext() {
  Reaction ignored;
  endContext(ignored);
}

void TypingCore::endContext(Reaction& reaction) {
  reaction.contextEnded = true;
  buf_.clear();
  wordCutShort_ = false;
  generation_.fetch_add(1);
  undo_.reset();
  detector_.resetTransientContext();
  if (tracker_ != nullptr) tracker_->reset();
}

bool TypingCore::processKey(const KeyEvent& event, TimePoint t, Reaction& reaction) {
  const KeyCode k = event.key;
  const KeyChar c = event.ch;
  const KeyFlags f = event.flags;

  // 0. A password field: every key passes untouched and is neither kept,
  // judged nor logged. What the engine still holds from before goes too:
  // the word, the undo memory, the correction the retype tracker watches
  // and a half-made double Shift, so nothing can act on the secret later.
  if (focus_.focusIsSecret()) {
    endContext(reaction);
    doubleShift_.reset();
    // A field judged a moment late (right after the focus moved) may count
    // as a password field for the first letters of a word: the rest of
    // that word is no word of its own and stays as typed.
    wordCutShort_ = c != 0 && !isControlChar(c) && !isContextEndingChar(c) &&
                    !isWordBoundary(static_cast<char32_t>(c));
    return false;
  }

  // 1. Correction switched off: everything passes. A key that passes
  // unseen may change the text before the caret (a letter, Backspace, an
  // arrow), so the word, the undo memory and the retype tracker are given
  // up: after resuming, a word end must never erase what was typed in the
  // meantime.
  if (!cfg_.enabled || !focus_.trayEnabled()) {
    endContext(reaction);
    return false;
  }

  // 2. Double Shift converts the word being typed, or once more, the word
  // before too; the Shift release passes.
  if (!isShiftKey(k) && (k != 0 || c != 0)) {
    endPhraseConversion();
    wordJustEnded_ = false;
  }
  if (doubleShift_.observe(k, c, f, t)) {
    convertOnDoubleShift(t, reaction);
    return false;
  }

  // 3. Convert the selected text.
  if (k == keycode::kX && (f & kMaskCtrl) != 0 && (f & kMaskShift) != 0) {
    logging::log("Manual convert hotkey (Ctrl+Shift+X)");
    std::string app = focus_.frontmostApp();
    if (app == kOwnAppId) return false;
    ReplacementJob job;
    job.kind = ReplacementJobKind::selection;
    job.app = std::move(app);
    job.generation = generation_.load();
    offer(reaction, std::move(job), Pending{});
    return true;
  }

  // 4. Undo the last correction: Ctrl+Z alone. With Shift it is the redo of
  // many programs, and other chords with Z are shortcuts of their own.
  if (k == keycode::kZ && (f & kMaskCtrl) != 0 && (f & (kMaskShift | kMaskAlt | kMaskWin)) == 0) {
    UndoSnapshot last = undo_.peekWithApp();
    if (!last.ok) return false;
    if (last.app.empty() || last.app != focus_.frontmostApp()) {
      logging::vlog("Ctrl+Z ignored: conversion app changed");
      endContext(reaction);
      return false;
    }
    logging::vlog("Undo: reverting {} → {}", utf8::quote(last.replaced),
                  utf8::quote(last.original));
    ReplacementJob job;
    job.kind = ReplacementJobKind::undo;
    job.deleteChars = static_cast<std::int64_t>(utf8::countCodePoints(last.replaced));
    job.text = last.original + last.tail;
    job.word = last.original;
    job.learned = last.learned;
    job.learns = last.learns;
    job.capsLockOn = last.capsLockOff;
    job.app = last.app;
    job.generation = generation_.load();
    Pending after;
    after.clearWord = true;
    after.clearWords = true;
    after.consumeUndo = std::move(last);
    offer(reaction, std::move(job), std::move(after));
    return true;
  }

  // 5. Navigation keys end the typing context.
  if (isNavigationEvent(k, c)) {
    endContext(reaction);
    return false;
  }

  // 6. Deleting a word or a line at once.
  if (k == keycode::kBackspace && (f & (kMaskCtrl | kMaskAlt)) != 0) {
    endContext(reaction);
    return false;
  }

  // 7. Shortcuts.
  if (c != 0 && (f & (kMaskCtrl | kMaskWin)) != 0) {
    endContext(reaction);
    return false;
  }

  // 8. Control characters, except the Backspace key's own DEL.
  if (isControlChar(c) && !(c == keychar::kDelete && k == keycode::kBackspace)) {
    endContext(reaction);
    return false;
  }

  // 9. Backspace. It also makes the last correction impossible to undo: the
  // undo erases as many code points as the correction typed, and some of
  // them are gone now.
  if (k == keycode::kBackspace) {
    if (buf_.empty()) currentWords().backspace();
    buf_.backspace();
    undo_.clearOriginal();
    if (tracker_ != nullptr) tracker_->observeKey(RollbackKeyKind::backspace, 0);
    return false;
  }

  // 10. Anything typed after a correction makes it impossible to undo.
  if (c != 0) undo_.clearOriginal();

  // 11. Keys that type nothing.
  if (c == 0 || c == 8) return false;

  // 12. Enter ends the word. It reaches onFinishedWord as boundary 10, and a
  // correction retypes this very key, key code and modifiers included.
  if (isEnter(k, c)) {
    enterKeycode_ = k;
    enterFlags_ = f;
    const Buffer::Finished finished = buf_.finishWord(keychar::kLineFeed);
    if (finished) onFinishedWord(finished.word, keychar::kLineFeed, reaction);
    // After Enter the words before may be gone (a chat sends them).
    currentWords().clear();
    if (!finished && tracker_ != nullptr) tracker_->observeKey(RollbackKeyKind::lineBreak, 0);
    return reaction.job.has_value();
  }

  // 13. Any other character goes into the word. The tracker hears of it
  // first: the character may finish a word whose correction the worker
  // announces to the tracker at once, and that correction must not be taken
  // for something typed after it.
  if (tracker_ != nullptr) {
    const RollbackObservation seen =
        tracker_->observeKey(RollbackKeyKind::character, static_cast<char32_t>(c));
    if (seen.finished && logging::verboseEnabled()) {
      if (seen.learned) {
        logging::vlog("Learned exception (retype): {} in {}", utf8::quote(seen.word),
                      utf8::quote(seen.app));
      } else {
        logging::vlog("Rollback candidate (retype): {} in {}", utf8::quote(seen.word),
                      utf8::quote(seen.app));
      }
    }
  }
  if (wordCutShort_) {
    if (!isWordBoundary(static_cast<char32_t>(c))) return false;
    wordCutShort_ = false;
  }
  const bool noWord = buf_.empty();
  const Buffer::Finished finished = buf_.add(static_cast<char32_t>(c));
  if (finished) onFinishedWord(finished.word, static_cast<char32_t>(c), reaction);
  if (noWord && buf_.empty()) currentWords().addSeparator(static_cast<char32_t>(c));
  return reaction.job.has_value();
}

// Word decisions: the skip rules, then the detector; a word judged wrong
// becomes a replacement job.

SkipDecision TypingCore::shouldSkipWord(std::string_view word) const {
  return shouldSkipWordReasonWithFrontmost(cfg_, store_, word, &focus_, detector_.layered());
}

std::optional<TypingCore::WrongWord> TypingCore::judgeFinishedWord(std::string_view word,
                                                                   char32_t boundary) {
  SkipDecision skip = shouldSkipWord(word);
  if (skip.skip) {
    logging::vlog("skip_reason: {}", skip.reason);
    return std::nullopt;
  }
  detect::CheckResult verdict = detector_.checkWithTrailingPunct(
      word, {buf_.charBeforeWord(), buf_.charTwoBeforeWord(), boundary});
  if (!verdict.wrong) return std::nullopt;
  return WrongWord{std::move(verdict), std::move(skip.app)};
}

void TypingCore::onFinishedWord(std::string_view word, char32_t boundary, Reaction& reaction) {
  if (!cfg_.enabled || !focus_.trayEnabled()) {
    noteFinishedWord(word, boundary, false);
    return;
  }

  std::optional<WrongWord> wrong = judgeFinishedWord(word, boundary);
  if (!wrong) {
    noteFinishedWord(word, boundary, false);
    return;
  }
  noteFinishedWord(word, boundary, true);
  const detect::CheckResult& verdict = wrong->verdict;

  ReplacementJob job;
  job.kind = ReplacementJobKind::replace;
  job.boundary = boundary;
  job.word = std::string(word);
  job.learned = learnedWord(word, verdict);
  job.app = std::move(wrong->app);
  job.generation = generation_.load();
  job.capsLockOff = verdict.capsLockOn;

  if (boundary == keychar::kLineFeed) {
    // The Enter is neither in the word nor typed as text: the worker posts
    // the swallowed key again once the word is replaced.
    WordReplacement replacement = replacementAtEnter(word, verdict);
    logging::vlog("Fix (enter): {} → {}", utf8::quote(word), utf8::quote(replacement.text));
    job.deleteChars = replacement.deleteChars;
    job.text = std::move(replacement.text);
    job.keycode = enterKeycode_;
    job.flags = enterFlags_;
    offer(reaction, std::move(job), Pending{});
    return;
  }

  WordReplacement replacement = replacementForWrongWord(word, verdict);
  if (verdict.trailing != 0 && !replacement.typesBoundary) {
    logging::vlog("Fix (trail {}, no space): {} → {}", utf8::encode(verdict.trailing),
                  utf8::quote(word), utf8::quote(verdict.converted));
  } else if (verdict.trailing != 0) {
    logging::vlog("Fix (trail {}): {} → {}", utf8::encode(verdict.trailing), utf8::quote(word),
                  utf8::quote(verdict.converted));
  } else {
    logging::vlog("Fix: {} → {}", utf8::quote(word), utf8::quote(verdict.converted));
  }
  job.deleteChars = replacement.deleteChars;
  job.text = std::move(replacement.text);
  if (replacement.typesBoundary) utf8::append(job.text, boundary);
  offer(reaction, std::move(job), Pending{});
}

// Conversions the user asks for. A double Shift pressed right after a word
// ended (the user sees the mistake once the space is typed) converts that
// word and keeps what ended it. Pressed again right after a double-Shift
// conversion it extends the conversion to the word before, word by word,
// back to the start of the typing context: the engine erases the words and
// the conversion after them and types them all converted, and the undo
// shortcut puts back the whole phrase.

std::string TypingCore::convertOnRequest(std::string_view word) {
  if (word.empty() || looksLikeContextToJudge(word, detector_.layered())) return {};
  detect::CheckResult converted = detector_.convertOnRequest(word);
  if (converted.trailing != 0) utf8::append(converted.converted, converted.trailing);
  if (converted.converted == word) return {};
  return std::move(converted.converted);
}

bool TypingCore::convertCurrentWord(TimePoint t, Reaction& reaction) {
  if (!cfg_.enabled || injecting.load()) return false;
  if (!focus_.trayEnabled()) return false;

  const std::uint64_t generation = generation_.load();
  const std::string word = buf_.currentWord();
  if (word.empty() || focus_.frontmostApp() == kOwnAppId) return false;
  std::string converted = convertOnRequest(word);
  if (converted.empty()) return false;
  logging::vlog("Manual last-word convert: {} → {}", utf8::quote(word), utf8::quote(converted));

  ReplacementJob job;
  job.kind = ReplacementJobKind::replace;
  job.deleteChars = static_cast<std::int64_t>(utf8::countCodePoints(word));
  job.text = std::move(converted);
  job.word = word;
  job.app = focus_.frontmostApp();
  job.generation = generation;
  Pending after;
  after.clearWord = true;
  after.phrase = PhraseConversion{true, 0, job.text, word, t, generation};
  offer(reaction, std::move(job), std::move(after));
  return true;
}

PhraseHistory& TypingCore::currentWords() {
  if (const std::uint64_t generation = generation_.load(); wordsGeneration_ != generation) {
    words_.clear();
    wordsGeneration_ = generation;
  }
  return words_;
}

void TypingCore::noteFinishedWord(std::string_view word, char32_t boundary, bool corrected) {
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

void TypingCore::endPhraseConversion() {
  if (!phrase_.active) return;
  phrase_.active = false;
  // The converted text on screen is none of the words remembered.
  words_.clear();
}

void TypingCore::convertOnDoubleShift(TimePoint t, Reaction& reaction) {
  if (extendConversion(t, reaction)) return;
  if (convertCurrentWord(t, reaction)) return;
  if (buf_.empty()) convertFinishedWord(t, reaction);
}

bool TypingCore::convertFinishedWord(TimePoint t, Reaction& reaction) {
  if (!wordJustEnded_ || !cfg_.enabled || injecting.load() || !focus_.trayEnabled()) return false;
  PhraseHistory& words = currentWords();
  if (words.size() == 0) return false;
  const std::uint64_t generation = generation_.load();
  std::string app = focus_.frontmostApp();
  if (app == kOwnAppId) return false;
  // No key came since the word ended, so its separator is the ending key
  // alone, on screen right after it.
  const PhraseHistory::Entry& entry = words.fromEnd(0);
  std::string converted = convertOnRequest(entry.word);
  if (converted.empty()) return false;

  ReplacementJob job;
  job.kind = ReplacementJobKind::replace;
  job.deleteChars = static_cast<std::int64_t>(utf8::countCodePoints(entry.word) +
                                              utf8::countCodePoints(entry.separator));
  job.text = std::move(converted) + entry.separator;
  job.word = entry.word + entry.separator;
  job.learned = entry.word;
  job.app = std::move(app);
  job.generation = generation;
  logging::vlog("Manual finished-word convert: {} → {}", utf8::quote(job.word),
                utf8::quote(job.text));
  Pending after;
  after.wordNoLongerEnded = true;
  after.phrase = PhraseConversion{true, 1, job.text, job.word, t, generation};
  offer(reaction, std::move(job), std::move(after));
  return true;
}

bool TypingCore::extendConversion(TimePoint t, Reaction& reaction) {
  if (!phrase_.active || injecting.load()) return false;
  if (phrase_.generation != generation_.load() || t - phrase_.at > UndoState::kValidFor ||
      t < phrase_.at) {
    endPhraseConversion();
    return false;
  }
  // From here on the press belongs to the conversion, whatever becomes of it.
  PhraseHistory& words = currentWords();
  if (phrase_.words >= words.size()) return true;
  // The conversion must be on screen as made: the undo memory holds it.
  const UndoSnapshot last = undo_.peekWithApp();
  if (!last.ok || last.replaced != phrase_.shown || last.app != focus_.frontmostApp()) {
    endPhraseConversion();
    return true;
  }
  const PhraseHistory::Entry& entry = words.fromEnd(phrase_.words);
  if (looksLikeContextToJudge(entry.word, detector_.layered())) return true;
  std::string converted = convertOnRequest(entry.word);
  if (converted.empty()) converted = entry.word;  // digits alone, say: typed again as they are

  ReplacementJob job;
  job.kind = ReplacementJobKind::replace;
  job.deleteChars = static_cast<std::int64_t>(utf8::countCodePoints(entry.word) +
                                              utf8::countCodePoints(entry.separator) +
                                              utf8::countCodePoints(phrase_.shown));
  job.text = std::move(converted) + entry.separator + phrase_.shown;
  job.word = entry.word + entry.separator + phrase_.typed;
  job.learns = false;
  job.app = last.app;
  job.generation = phrase_.generation;
  logging::vlog("Manual phrase convert: {} → {}", utf8::quote(job.word), utf8::quote(job.text));
  Pending after;
  after.phrase =
      PhraseConversion{true, phrase_.words + 1, job.text, job.word, t, phrase_.generation};
  offer(reaction, std::move(job), std::move(after));
  return true;
}

}  // namespace engine
}  // namespace tavo
