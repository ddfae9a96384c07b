// The typing engine. The keyboard hook hands it every key-down event and
// swallows the event when the engine answers true. The engine keeps the word
// being typed, decides corrections, queues them to a worker thread that
// performs them, holds input back while a correction is in flight and
// replays it afterwards. It reaches the operating system only through its
// table of platform operations, so all of its logic runs without Windows.
#pragma once

#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/error.h"
#include "detect/detector.h"
#include "engine/buffer.h"
#include "engine/clock.h"
#include "engine/input_sink.h"
#include "engine/job_queue.h"
#include "engine/key_event.h"
#include "engine/manual_hotkey.h"
#include "engine/phrase_history.h"
#include "engine/undo_state.h"

namespace tavo {

namespace settings {
struct Config;
}
class ExceptionStore;
class RollbackTracker;

// The identifier of this program, also given to a foreground program whose
// executable name cannot be read: nothing is ever corrected in it.
inline constexpr std::string_view kOwnAppId = "com.merovintas.tavo";

// The error by which replaceText reports that nothing at all was sent.
Error errReplaceNotStarted();

enum class ReplacementJobKind : std::uint8_t { jobReplace = 0, jobUndo = 1, jobSelection = 2 };

struct ReplacementJob {
  std::int64_t deleteChars = 0;  // code points to erase before the caret
  std::string text;              // what to type after erasing
  char32_t boundary = 0;         // the swallowed ending key's character; 10 = Enter; 0 = none
  KeyCode keycode = 0;           // the swallowed Enter key (boundary 10 only)
  KeyFlags flags = 0;
  std::string word;     // the word as typed
  std::string learned;  // what undo or a retype learns; empty = word
  std::string app;      // foreground application at decision time; empty = do not check
  ReplacementJobKind kind = ReplacementJobKind::jobReplace;
  // The word was typed with Caps Lock left on: switch it off once replaced.
  bool capsLockOff = false;
  // An undo of a correction that switched Caps Lock off: switch it on again.
  bool capsLockOn = false;
  // Taking the correction back learns the word (a phrase learns nothing).
  bool learns = true;
  // contextGen when the word left the buffer (or the shortcut arrived): a
  // context discarded any time after that makes the job stale.
  std::uint64_t generation = 0;
};

enum class DeferredInputKind : std::uint8_t { deferredKindKey = 0, deferredKindMouse = 1 };

struct DeferredKey {
  KeyCode keycode = 0;
  KeyChar ch = 0;
  KeyFlags flags = 0;
  std::string app;           // foreground application when the key arrived (no foregroundWindow)
  std::uint64_t window = 0;  // foreground window when the key arrived; 0 = unknown
  TimePoint at{};            // engine clock when the key arrived
  bool passthrough = false;  // a modifier event: it reached the system and is not re-posted
};

struct DeferredMouse {
  std::uint64_t token = 0;
  std::int64_t eventType = 0;
};

struct DeferredInput {
  DeferredInputKind kind = DeferredInputKind::deferredKindKey;
  TimePoint at{};  // engine clock when the event was held back
  DeferredKey key;
  DeferredMouse mouse;
};

// The operating-system operations the engine relies on. The Windows layer
// fills them; tests fill them with fakes. Every entry may be empty, which
// makes the operation do nothing (frontmostApp then answers "", trayEnabled
// true, focusIsSecret false).
struct PlatformOps {
  // Erase count code points, type text, leave the input language matching
  // the text. errReplaceNotStarted when nothing at all was sent.
  std::function<Error(std::int64_t count, std::string_view text)> replaceText;
  std::function<void(char32_t c)> sendChar;
  std::function<void(KeyCode k, KeyFlags f)> sendEnter;
  // Switches Caps Lock on or off, unless it is so already, by a key press
  // marked as the program's own input; true when it pressed the key.
  std::function<bool(bool on)> setCapsLock;
  std::function<void(KeyCode k, KeyChar c, KeyFlags f)> postKey;
  std::function<void(std::uint64_t token, std::int64_t type)> postMouse;
  std::function<void(std::uint64_t token)> releaseMouse;
  std::function<void(bool inFlight)> mouseGate;
  std::function<std::string()> frontmostApp;
  // The window in front right now, asked on the hook thread for every key
  // held back, so it must be a cheap read; 0 = none.
  std::function<std::uint64_t()> foregroundWindow;
  std::function<bool()> trayEnabled;
  // Converts the selection. abandoned() turns true once the engine gave up
  // waiting for it; the operation then stops at its next step.
  std::function<void(detect::Detector& detector, const std::function<bool()>& abandoned)>
      convertSel;
  // Whether the keyboard focus is a password field. Asked on every key
  // event on the hook's path, so it answers from a cached value at once;
  // the platform may take the call as a hint that the focus could have
  // moved. Empty: never.
  std::function<bool()> focusIsSecret;
  // A replayed key may have moved the focus (Tab, Enter, Escape, a
  // shortcut): waits, a bounded time, on the worker, until the place the
  // focus went to has been judged, so that focusIsSecret speaks of it.
  // false when no judgement came in time. Empty: focusIsSecret is always
  // current.
  std::function<bool()> awaitFocusJudged;
};

struct SkipDecision {
  bool skip = false;
  std::string app;  // the foreground application, when the rules asked for it
  std::string_view
      reason;  // "min-length", "context-filter", "excluded-app", "own-app", "exception"
};

// Looks like a number, path, address or identifier.
bool looksLikeContext(std::u32string_view word);
bool looksLikeContext(std::string_view word);
// looksLikeContext for a word about to be judged or converted. With
// layeredDetection a leading colon is the Ж key (:bpym is Жизнь), and the
// Russian quote's and full stop's keys around the word are its punctuation
// (@ghbdtn@/ is "привет".), not an address or a path; a word of letters and
// full stops (л.н.толстой) is left to the detector.
bool looksLikeContextToJudge(std::string_view word, bool layeredDetection);

// The rules that leave a finished word alone, cheapest first. frontmost may
// be null or empty. layeredDetection: the detector judges words beyond the
// dictionary rules (Detector::layered), which takes more one-letter words.
SkipDecision shouldSkipWordReasonWithFrontmost(const settings::Config& cfg, ExceptionStore* store,
                                               std::string_view word,
                                               const std::function<std::string()>* frontmost,
                                               bool layeredDetection = false);

class App final : public InputSink {
 public:
  static constexpr std::size_t kQueueCapacity = 8;
  static constexpr std::size_t kDeferredInitialCapacity = 512;
  static constexpr std::chrono::milliseconds kStopTimeout{2000};
  // Held-back input is given up on and delivered as typed once something is
  // held and a correction has run this long, the oldest held event has
  // waited this long, or this many events are waiting: the keyboard must not
  // look dead. A worker caught in the middle of typing gets twice the time.
  static constexpr std::chrono::milliseconds kHeldInputTimeout{1000};
  static constexpr std::size_t kHeldInputLimit = 300;
  // How often the watch looks at held-back input, in real time.
  static constexpr std::chrono::milliseconds kHeldInputCheckInterval{100};

  struct Options {
    UndoState* undo = nullptr;  // null: the engine's own undo memory
    ClockFn now;                // empty: the wall clock
    // false: no watch thread; held input is released only by calls to
    // releaseOverdueHeldInput.
    bool watchHeldInput = true;
    std::size_t heldInputLimit = kHeldInputLimit;
  };

  App(settings::Config& cfg, ExceptionStore* store, detect::Detector& detector,
      RollbackTracker* tracker, PlatformOps ops, Options options);
  // Stops the worker (without a time-out) and joins it.
  ~App();

  App(const App&) = delete;
  App& operator=(const App&) = delete;

  bool onKeyEvent(KeyCode k, KeyChar c, KeyFlags f) override;
  bool onKeyUp(KeyCode k) override;
  bool onMouseEvent(std::uint64_t token, std::int64_t type) override;
  // A mouse-down the hook did not capture.
  void noteMouseDown();

  // The decision for one key event, live or replayed. Caller holds handleMu.
  bool processKeyEvent(KeyCode k, KeyChar c, KeyFlags f, TimePoint t);
  // Discards the typing context.
  void invalidateContext() override;
  TimePoint clock() const;

  // Creates the job queue and starts the worker thread, once.
  void startReplacementWorker();
  // Stops accepting jobs and waits for the worker, at most the time-out.
  void stopWorker(std::chrono::milliseconds timeout);
  // When held-back input is overdue (see kHeldInputTimeout): abandons the
  // running correction and the queued ones, types the endings they
  // swallowed, delivers the held input as typed, in order, and stops
  // holding. true when it released.
  bool releaseOverdueHeldInput();

  // The Buffer callback, the one place a finished word arrives: the word and
  // the character that ended it, 10 for Enter. true = a correction was
  // queued that retypes the ending key, so that key is swallowed.
  bool onWord(std::string_view word, char32_t boundary);
  // Converts the word being typed (double Shift at t); true when queued.
  bool convertCurrentWord(TimePoint t);
  // A double Shift at t: right after a double-Shift conversion it extends
  // that conversion to the word before; otherwise it converts the word
  // being typed, or, right after a word ended with no key since, that word,
  // keeping what ended it. Caller holds handleMu_.
  void convertOnDoubleShift(TimePoint t);

  std::uint64_t contextGeneration() const { return contextGen_.load(); }
  bool isBusy() const;
  settings::Config& config() const { return cfg_; }
  const PlatformOps& platform() const { return ops_; }
  std::string frontmostApp() const;

 private:
  friend class AppTestAccess;

  struct DeferDecision {
    bool held = false;
    bool swallow = false;
  };

  bool trayEnabled() const;
  bool focusIsSecret() const;
  SkipDecision shouldSkipWord(std::string_view word) const;
  struct WrongWord {
    detect::CheckResult verdict;
    std::string app;  // the foreground application the skip rules found
  };
  // The skip rules, then the detector: the verdict on a finished word that
  // is to be corrected; nothing when it stays.
  std::optional<WrongWord> judgeFinishedWord(std::string_view word, char32_t boundary);
  bool doReplace(ReplacementJob job);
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
  bool extendConversion(TimePoint t);
  // The last finished word, while the key that ended it was the last key
  // and it stayed as typed; true when queued.
  bool convertFinishedWord(TimePoint t);
  // What a conversion the user asked for types for word; empty when the
  // word is left alone (a number, a path, nothing to convert).
  std::string convertOnRequest(std::string_view word);
  // Any key but Shift ends an extendable conversion; the screen then holds
  // text words_ does not describe.
  void endPhraseConversion();
  // words_ as of the word being finished, emptied when the context moved on.
  PhraseHistory& currentWords();
  void noteFinishedWord(std::string_view word, char32_t boundary, bool corrected);

  // Worker.
  bool enqueueReplacement(ReplacementJob job);
  void runReplacementWorker();
  void runReplacementJob(const ReplacementJob& job, std::uint64_t serial);
  void runSelectionJob(const ReplacementJob& job, std::uint64_t serial);
  void synthesizeBoundary(const ReplacementJob& job);
  bool queueHasJobs();

  // Deferral and replay.
  struct HeldReplay {
    std::size_t keys = 0;   // swallowed keys (modifiers reached the system)
    std::size_t mouse = 0;  // captured mouse events
  };
  DeferDecision deferWhileBusy(KeyCode k, KeyChar c, KeyFlags f);
  // Replays the held input and logs how much of it there was.
  void replayDeferred();
  HeldReplay replayHeldInput();
  void replayKey(bool mouseDownSeen, const DeferredKey& key);
  // The held-back key was meant for another window than the one in front.
  bool replayTargetChanged(const DeferredKey& key, std::uint64_t inFront) const;
  // A replayed key moved the focus from before to after (Alt+Tab).
  void noteReplayedFocus(std::uint64_t before, std::uint64_t after);
  void replayMouse(std::uint64_t token, std::int64_t type);
  void observeLiteralReplay(const DeferredKey& key);
  void appendDeferredLocked(DeferredInput input);
  void forgetDeferredLocked();
  // Held input release.
  bool heldInputOverdueLocked(TimePoint now, bool byCount) const;
  void deliverReleased(std::vector<DeferredInput>& released);
  void runHeldInputWatch();
  bool jobAbandoned(std::uint64_t serial) const;
  // false when the job was abandoned; otherwise the job owns its ending key.
  bool commitJob(std::uint64_t serial);

  settings::Config& cfg_;
  ExceptionStore* const store_;
  detect::Detector& detector_;
  RollbackTracker* const tracker_;
  std::unique_ptr<UndoState> ownUndo_;  // when no undo memory was given
  UndoState& undo_;
  DoubleShiftDetector doubleShift_;
  const ClockFn now_;
  const PlatformOps ops_;
  std::unique_ptr<Buffer> buf_;
  // The Enter key whose word the buffer is finishing, for the correction to
  // retype. Guarded by handleMu_, as is every call into buf_ that finishes
  // a word.
  // The last finished words on screen and the conversion a double Shift may
  // extend over them; guarded by handleMu_. words_ belongs to the context of
  // generation wordsGeneration_.
  PhraseHistory words_;
  std::uint64_t wordsGeneration_ = 0;
  PhraseConversion phrase_;
  // The key just processed ended the last word of words_, which stayed as
  // typed: a double Shift now converts that word. Guarded by handleMu_.
  bool wordJustEnded_ = false;
  KeyCode enterKeycode_ = 0;
  KeyFlags enterFlags_ = 0;
  // contextGen read before the key being processed could take a word out
  // of the buffer; guarded by handleMu_.
  std::uint64_t wordGeneration_ = 0;
  // The first letters of the word being typed passed as a password's:
  // the rest of it passes too, up to the next word boundary. Any thread
  // clears it with the context.
  std::atomic<bool> wordCutShort_{false};

  std::atomic<std::uint64_t> contextGen_{0};
  std::atomic<bool> stopped_{false};

  // Lock order: injectMu → handleMu_ → jobsMu_ → deferMu_.
  std::mutex handleMu_;

  mutable std::shared_mutex jobsMu_;  // guards jobs_ and workerThread_
  std::unique_ptr<BoundedQueue<ReplacementJob>> jobs_;
  std::thread workerThread_;
  std::thread watchThread_;
  const bool watchHeldInput_;
  const std::size_t heldInputLimit_;
  std::mutex doneMu_;
  std::condition_variable doneCv_;
  bool workerDone_ = false;

  mutable std::mutex deferMu_;
  bool busy_ = false;
  std::vector<DeferredInput> deferred_;
  std::size_t deferredHead_ = 0;  // entries before it were taken by the replay
  std::bitset<65536> heldDown_;
  // Where the replay has moved the focus: keys held back for window from
  // now go to window to. Worker only; forgotten once the list is drained.
  struct FocusFollow {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
  };
  std::vector<FocusFollow> focusFollow_;
  // A replayed key may have moved the focus within the window (Tab, Enter,
  // Escape, a shortcut): the next held key waits for the judgement of where
  // it went. When none came in time, the held keys may belong to a password
  // field, so the rest go out as typed. Worker only; forgotten with
  // focusFollow_.
  bool replayFocusMoved_ = false;
  bool replayFocusUnknown_ = false;
  // The job the worker is running: its serial (0 = none), its start time,
  // and the ending key it swallowed, which a release types unless the job
  // has already gone on to type it itself (committed).
  std::uint64_t jobSerial_ = 0;
  bool jobRunning_ = false;
  bool jobCommitted_ = false;
  TimePoint jobStartedAt_{};
  ReplacementJob runningEnding_;
  bool releasing_ = false;  // a release is delivering; the replay stays out
  bool releaseRequested_ = false;
  bool watchStop_ = false;
  std::condition_variable watchCv_;  // waits on deferMu_
  std::atomic<std::uint64_t> abandonedSerial_{0};
};

// Builds the engine and starts its worker.
std::unique_ptr<App> newApp(settings::Config& cfg, ExceptionStore* store,
                            detect::Detector& detector, RollbackTracker* tracker, PlatformOps ops,
                            App::Options options = {});

}  // namespace tavo
