// The typing engine. The keyboard hook hands it every key-down event and
// swallows the event when the engine answers true. The engine puts three
// owners together: the typing core, which decides key by key; the
// corrections worker, which performs the corrections the core asks for; and
// the held input, which keeps back what arrives while a correction is in
// flight until the worker replays it, or gives it back as typed when the
// correction stalls. It reaches the system only through the interfaces of
// engine/platform.h, so all of its logic runs without Windows.
//
// Threads: the hook thread (key and mouse events, context ends), the
// corrections worker (jobs, then the replay of held input), and the
// held-input watch (gives up on a stalled correction at its deadline).
//
// Lock order, the one place it is written; a thread holding one of these
// takes only locks further down the list:
//   1. injectMu()        one injector of synthetic input at a time (the
//                        worker's job, the replay of one held event, the
//                        release of held input, the selection conversion)
//   2. typingMu_         the typing core
//   3. heldMu_           the held input, the watch's state
//   4. Corrections's     the running job's record
//      job lock
//   5. the job queue's   (engine/job_queue.h)
//      lock
// Leaves, taken under any of them and holding nothing: the undo memory's
// lock, the retype tracker's, the log's queue. Debug builds check the order
// of 1 to 3 on every lock taken.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "engine/clock.h"
#include "engine/corrections.h"
#include "engine/held_input.h"
#include "engine/input_sink.h"
#include "engine/key_event.h"
#include "engine/platform.h"
#include "engine/replacement_job.h"
#include "engine/typing.h"
#include "engine/undo_state.h"

namespace tavo {

namespace detect {
class Detector;
}
namespace settings {
struct Config;
}

inline namespace learn {
class ExceptionStore;
class RollbackTracker;
}  // namespace learn

inline namespace engine {

class Engine final : public InputSink, private Corrections::Host {
 public:
  static constexpr std::chrono::milliseconds kStopTimeout{2000};
  static constexpr std::chrono::milliseconds kHeldInputTimeout = HeldInput::kTimeout;
  static constexpr std::size_t kHeldInputLimit = HeldInput::kLimit;

  struct Options {
    UndoState* undo = nullptr;  // null: the engine's own undo memory
    ClockFn now;                // empty: the wall clock
    // false: no watch thread; held input is released only by calls to
    // releaseOverdueHeldInput.
    bool watchHeldInput = true;
    std::size_t heldInputLimit = kHeldInputLimit;
  };

  Engine(settings::Config& cfg, ExceptionStore* store, detect::Detector& detector,
         RollbackTracker* tracker, EngineSeams seams, Options options);
  // Stops the worker (without a time-out) and joins it and the watch.
  ~Engine() override;

  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  bool onKeyEvent(KeyCode k, KeyChar c, KeyFlags f) override;
  bool onKeyUp(KeyCode k) override;
  bool onMouseEvent(std::uint64_t token, std::int64_t type) override;
  // A mouse-down the hook did not capture.
  void noteMouseDown();
  // Discards the typing context.
  void invalidateContext() override;

  // Starts the worker thread and the watch, once.
  void start();
  // Stops accepting jobs and waits for the worker, at most the time-out.
  void stopWorker(std::chrono::milliseconds timeout);
  // When held-back input is overdue (see HeldInput::kTimeout): abandons the
  // running correction and the queued ones, types the endings they
  // swallowed, delivers the held input as typed, in order, and stops
  // holding. true when it released.
  bool releaseOverdueHeldInput();

  std::uint64_t contextGeneration() const override { return typing_.generation(); }
  bool isBusy() const;
  settings::Config& config() const { return cfg_; }
  FocusFacts& focus() const { return seams_.focus; }
  TimePoint clock() const;

 private:
  friend class EngineTestAccess;

  // What the replay of held input delivered.
  struct HeldReplay {
    std::size_t keys = 0;   // swallowed keys (modifiers reached the system)
    std::size_t mouse = 0;  // captured mouse events
  };

  // The decision for one key event, live or replayed. Caller holds
  // typingMu_.
  bool processKey(const KeyEvent& event, TimePoint t);
  // Queues the job; busy from the same step on, so that the very next key
  // event is held back.
  bool enqueue(ReplacementJob job);
  // Holds the key back while busy; nothing when not busy, else whether it
  // is swallowed.
  std::optional<bool> holdWhileBusy(const KeyEvent& event);

  // Corrections::Host, with contextGeneration above.
  void selectionConverted() override;
  void jobDone() override;

  // The replay of held input, on the worker after each job.
  HeldReplay replayHeldInput();
  void replayKey(bool mouseDownSeen, const DeferredKey& key);
  void replayMouse(std::uint64_t token, std::int64_t type);
  // Delivers the key as typed, without interpreting it.
  void replayLiterally(const DeferredKey& key);

  // The release of overdue held input and when to look again.
  HeldInput::ReleaseCheck releaseIfOverdue();
  void deliverReleased(const std::vector<DeferredInput>& released);
  void runHeldInputWatch();
  // Wakes the watch: its deadline may have come nearer. Caller holds heldMu_.
  void wakeWatchLocked();

  settings::Config& cfg_;
  const EngineSeams seams_;
  const ClockFn now_;
  std::unique_ptr<UndoState> ownUndo_;  // when no undo memory was given
  const bool watchHeldInput_;

  std::mutex typingMu_;
  TypingCore typing_;  // guarded by typingMu_

  mutable std::mutex heldMu_;
  HeldInput held_;  // guarded by heldMu_, the replay's focus notes worker only
  bool watchStop_ = false;
  bool watchWake_ = false;
  std::condition_variable watchCv_;  // waits on heldMu_

  Corrections corrections_;
  std::once_flag started_;
  std::thread watchThread_;
};

// Builds the engine and starts its worker.
std::unique_ptr<Engine> makeEngine(settings::Config& cfg, ExceptionStore* store,
                                   detect::Detector& detector, RollbackTracker* tracker,
                                   EngineSeams seams, Engine::Options options = {});

}  // namespace engine
}  // namespace tavo
