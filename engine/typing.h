// The typing core: the key-by-key logic of the engine. It keeps the word
// being typed, the last words on screen, the double-Shift detector and the
// undo memory's use, and answers each key event with a reaction: swallow or
// pass, a correction to perform or none, and whether the typing context
// ended. It neither waits nor locks: the engine enters it from one thread
// at a time, and performs the corrections it asks for elsewhere.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "detect/detector.h"
#include "engine/buffer.h"
#include "engine/clock.h"
#include "engine/key_event.h"
#include "engine/manual_hotkey.h"
#include "engine/phrase_history.h"
#include "engine/replacement_job.h"
#include "engine/undo_state.h"
#include "engine/word_decisions.h"

namespace tavo {

namespace settings {
struct Config;
}
inline namespace learn {
class ExceptionStore;
class RollbackTracker;
}  // namespace learn

inline namespace engine {

class FocusFacts;

class TypingCore {
 public:
  struct Reaction {
    // The key event does not reach the program in front. With a job, only
    // once the job has been queued.
    bool swallow = false;
    // A correction to queue; the engine answers settle() whether it was.
    std::optional<ReplacementJob> job;
    // The typing context was discarded.
    bool contextEnded = false;
  };

  TypingCore(settings::Config& cfg, ExceptionStore* store, detect::Detector& detector,
             RollbackTracker* tracker, UndoState& undo, FocusFacts& focus);

  TypingCore(const TypingCore&) = delete;
  TypingCore& operator=(const TypingCore&) = delete;

  // One key event, live or replayed; t is when it was taken (for replayed
  // input, when it was held back).
  Reaction onKey(const KeyEvent& event, TimePoint t);
  // Whether the job of the last reaction was queued: what the job changes
  // on screen is only taken as done once it is. Must follow every reaction
  // with a job, before the next call.
  void settle(bool queued);
  // Discards the typing context: the word, the undo memory, the retype
  // tracker's correction.
  void endContext();
  // The context generation, which every endContext moves on. The one
  // member any thread may read at any time: the worker checks its jobs by it.
  std::uint64_t generation() const { return generation_.load(); }

 private:
  struct WrongWord {
    detect::CheckResult verdict;
    std::string app;  // the program in front the skip rules found
  };
  // The conversion made by the last double Shift, which one more extends
  // to the word before while nothing else was pressed meanwhile.
  struct PhraseConversion {
    bool active = false;
    std::size_t words = 0;  // finished words of words_ it covers
    std::string shown;      // what it typed, on screen now
    std::string typed;      // what was there before
    TimePoint at{};
    std::uint64_t generation = 0;
  };
  // What the job of the reaction being built changes once it is queued.
  struct Pending {
    bool clearWord = false;          // the word being typed is on screen no more
    bool clearWords = false;         // nor the words before it
    bool wordNoLongerEnded = false;  // the finished word was converted
    std::optional<UndoSnapshot> consumeUndo;
    std::optional<PhraseConversion> phrase;
  };

  bool processKey(const KeyEvent& event, TimePoint t, Reaction& reaction);
  void endContext(Reaction& reaction);
  // Hands the job to the reaction, with what it changes once queued.
  void offer(Reaction& reaction, ReplacementJob job, Pending after);

  SkipDecision shouldSkipWord(std::string_view word) const;
  // The skip rules, then the detector: the verdict on a finished word that
  // is to be corrected; nothing when it stays.
  std::optional<WrongWord> judgeFinishedWord(std::string_view word, char32_t boundary);
  // A finished word and the character that ended it, 10 for Enter: a
  // correction job that retypes the ending key when the word is wrong.
  void onFinishedWord(std::string_view word, char32_t boundary, Reaction& reaction);

  // Double Shift at t: right after a double-Shift conversion it extends
  // that conversion to the word before; otherwise it converts the word
  // being typed, or, right after a word ended with no key since, that word,
  // keeping what ended it.
  void convertOnDoubleShift(TimePoint t, Reaction& reaction);
  bool convertCurrentWord(TimePoint t, Reaction& reaction);
  bool extendConversion(TimePoint t, Reaction& reaction);
  // The last finished word, while the key that ended it was the last key
  // and it stayed as typed.
  bool convertFinishedWord(TimePoint t, Reaction& reaction);
  // What a conversion the user asked for types for word; empty when the
  // word is left alone (a number, a path, nothing to convert).
  std::string convertOnRequest(std::string_view word);
  // Any key but Shift ends an extendable conversion; the screen then holds
  // text words_ does not describe.
  void endPhraseConversion();
  // words_ as of the word being finished, emptied when the context moved on.
  PhraseHistory& currentWords();
  void noteFinishedWord(std::string_view word, char32_t boundary, bool corrected);

  settings::Config& cfg_;
  ExceptionStore* const store_;
  detect::Detector& detector_;
  RollbackTracker* const tracker_;
  UndoState& undo_;
  FocusFacts& focus_;
  DoubleShiftDetector doubleShift_;
  Buffer buf_;
  // The last finished words on screen and the conversion a double Shift may
  // extend over them. words_ belongs to the context of generation
  // wordsGeneration_.
  PhraseHistory words_;
  std::uint64_t wordsGeneration_ = 0;
  PhraseConversion phrase_;
  Pending pending_;
  // The key just processed ended the last word of words_, which stayed as
  // typed: a double Shift now converts that word.
  bool wordJustEnded_ = false;
  // The Enter key whose word the buffer is finishing, for the correction to
  // retype.
  KeyCode enterKeycode_ = 0;
  KeyFlags enterFlags_ = 0;
  // The first letters of the word being typed passed as a password's: the
  // rest of it passes too, up to the next word boundary.
  bool wordCutShort_ = false;
  std::atomic<std::uint64_t> generation_{0};
};

}  // namespace engine
}  // namespace tavo
