#include "engine/engine.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <utility>

#include "base/logging.h"
#include "base/metrics.h"
#include "engine/injection.h"

namespace tavo {

inline namespace engine {

namespace {

// The ranks of the lock order in engine.h that debug builds check: a
// thread takes a lock only while it holds none of the same or a later rank.
enum class LockRank : unsigned { inject = 0, typing = 1, held = 2 };

#ifndef NDEBUG
thread_local unsigned ranksHeld = 0;  // bit per rank held by this thread
#endif

// std::unique_lock that keeps to the lock order.
class OrderedLock {
 public:
  OrderedLock(std::mutex& mu, LockRank rank) : lock_(mu, std::defer_lock), rank_(rank) { lock(); }
  OrderedLock(std::mutex& mu, LockRank rank, std::try_to_lock_t)
      : lock_(mu, std::defer_lock), rank_(rank) {
    checkOrder();
    if (lock_.try_lock()) mark(true);
  }
  ~OrderedLock() {
    if (lock_.owns_lock()) mark(false);
  }
  OrderedLock(const OrderedLock&) = delete;
  OrderedLock& operator=(const OrderedLock&) = delete;

  void lock() {
    checkOrder();
    lock_.lock();
    mark(true);
  }
  void unlock() {
    mark(false);
    lock_.unlock();
  }
  bool ownsLock() const { return lock_.owns_lock(); }
  // For a condition variable's wait, which gives the lock back before it
  // returns: the rank stays held meanwhile.
  std::unique_lock<std::mutex>& native() { return lock_; }

 private:
  void checkOrder() const {
#ifndef NDEBUG
    const unsigned bit = 1U << static_cast<unsigned>(rank_);
    assert((ranksHeld & ~(bit - 1)) == 0 && "engine lock order broken (see engine.h)");
#endif
  }
  void mark(bool held) const {
#ifndef NDEBUG
    const unsigned bit = 1U << static_cast<unsigned>(rank_);
    ranksHeld = held ? (ranksHeld | bit) : (ranksHeld & ~bit);
#else
    (void)held;
#endif
  }

  std::unique_lock<std::mutex> lock_;
  const LockRank rank_;
};

// A key after which the focus may be in another field of the same window.
bool keyMayMoveFocus(const DeferredKey& key) {
  if (key.passthrough) return false;
  const KeyCode k = key.keycode;
  if (k == keycode::kTab || k == keycode::kReturn || k == keycode::kKeypadEnter ||
      k == keycode::kEscape || isContextEndingChar(key.ch) || isEnterChar(key.ch)) {
    return true;
  }
  return (key.flags & (kMaskCtrl | kMaskAlt | kMaskWin)) != 0;
}

}  // namespace

Error errReplaceNotStarted() {
  return Error("replace not started", ErrorKind::replaceNotStarted);
}

Engine::Engine(settings::Config& cfg, ExceptionStore* store, detect::Detector& detector,
               RollbackTracker* tracker, EngineSeams seams, Options options)
    : cfg_(cfg),
      seams_(seams),
      now_(std::move(options.now)),
      ownUndo_(options.undo != nullptr ? nullptr
                                       : std::make_unique<UndoState>(now_ ? now_ : wallClockNow)),
      watchHeldInput_(options.watchHeldInput),
      typing_(cfg, store, detector, tracker, options.undo != nullptr ? *options.undo : *ownUndo_,
              seams.focus),
      held_(options.heldInputLimit),
      corrections_(
          {seams.text, seams.focus, seams.selection,
           options.undo != nullptr ? *options.undo : *ownUndo_, store, tracker},
          [this] { return clock(); }, *this) {}

Engine::~Engine() {
  stopWorker(std::chrono::milliseconds::max());
  if (watchThread_.joinable()) watchThread_.join();
  corrections_.join();
}

std::unique_ptr<Engine> makeEngine(settings::Config& cfg, ExceptionStore* store,
                                   detect::Detector& detector, RollbackTracker* tracker,
                                   EngineSeams seams, Engine::Options options) {
  auto engine = std::make_unique<Engine>(cfg, store, detector, tracker, seams, std::move(options));
  engine->start();
  return engine;
}

void Engine::start() {
  std::call_once(started_, [this] {
    corrections_.start();
    if (watchHeldInput_) watchThread_ = std::thread([this] { runHeldInputWatch(); });
  });
}

void Engine::stopWorker(std::chrono::milliseconds timeout) {
  corrections_.stop(timeout);
  // The watch keeps releasing held input while the last jobs run.
  {
    OrderedLock held(heldMu_, LockRank::held);
    watchStop_ = true;
  }
  watchCv_.notify_all();
}

TimePoint Engine::clock() const {
  return now_ ? now_() : wallClockNow();
}

bool Engine::isBusy() const {
  OrderedLock held(heldMu_, LockRank::held);
  return held_.busy();
}

// The hook's side.

bool Engine::onKeyEvent(KeyCode k, KeyChar c, KeyFlags f) {
  const KeyEvent event{k, c, f};
  if (const std::optional<bool> held = holdWhileBusy(event)) return *held;

  bool swallow = false;
  {
    OrderedLock typing(typingMu_, LockRank::typing);
    swallow = processKey(event, clock());
  }
  if (!swallow && !isModifierKeycode(k)) {
    // The key went through after all, so its key-up must pass too.
    OrderedLock held(heldMu_, LockRank::held);
    held_.markPassed(k);
  }
  return swallow;
}

std::optional<bool> Engine::holdWhileBusy(const KeyEvent& event) {
  OrderedLock held(heldMu_, LockRank::held);
  if (!held_.busy()) return std::nullopt;
  DeferredInput input;
  input.kind = DeferredInputKind::key;
  input.key.keycode = event.key;
  input.key.ch = event.ch;
  input.key.flags = event.flags;
  // The window really in front, not the cached program: the cache trails a
  // switch, and keys typed right after one would be taken for the previous
  // program's.
  input.key.window = seams_.focus.foregroundWindow();
  input.key.at = clock();
  input.at = input.key.at;
  input.key.passthrough = event.ch == 0 && isModifierKeycode(event.key);
  const bool passthrough = input.key.passthrough;
  if (held_.hold(std::move(input))) wakeWatchLocked();
  // A modifier event reaches the system now and is only remembered for the
  // engine; every other key-down is swallowed, and so will be its key-up.
  if (passthrough) return false;
  held_.markDown(event.key);
  return true;
}

bool Engine::onKeyUp(KeyCode k) {
  OrderedLock held(heldMu_, LockRank::held);
  return held_.takeKeyUp(k);
}

bool Engine::onMouseEvent(std::uint64_t token, std::int64_t type) {
  if (token == 0) {
    if (isMouseDownEvent(type)) noteMouseDown();
    return false;
  }
  {
    OrderedLock held(heldMu_, LockRank::held);
    if (held_.busy()) {
      DeferredInput input;
      input.kind = DeferredInputKind::mouse;
      input.mouse = {token, type};
      input.at = clock();
      if (held_.hold(std::move(input))) wakeWatchLocked();
      return true;
    }
  }
  // Only this thread makes the engine busy while it is not: nothing can be
  // queued between the look above and the end of the context.
  if (isMouseDownEvent(type)) invalidateContext();
  return false;
}

void Engine::noteMouseDown() {
  bool busy = false;
  {
    OrderedLock held(heldMu_, LockRank::held);
    busy = held_.busy();
  }
  // A click that was not captured during a correction changes nothing.
  if (!busy) invalidateContext();
}

void Engine::invalidateContext() {
  OrderedLock typing(typingMu_, LockRank::typing);
  typing_.endContext();
}

bool Engine::processKey(const KeyEvent& event, TimePoint t) {
  TypingCore::Reaction reaction = typing_.onKey(event, t);
  if (!reaction.job) return reaction.swallow;
  const bool queued = enqueue(std::move(*reaction.job));
  typing_.settle(queued);
  return reaction.swallow && queued;
}

bool Engine::enqueue(ReplacementJob job) {
  OrderedLock held(heldMu_, LockRank::held);
  if (!corrections_.push(std::move(job))) return false;
  // Busy in the same step as queueing: the very next key event is held back.
  held_.setBusy(true);
  seams_.replay.mouseGate(true);
  wakeWatchLocked();
  return true;
}

// The worker's side.

void Engine::selectionConverted() {
  // A release may have let typing go on meanwhile.
  invalidateContext();
}

void Engine::jobDone() {
  const HeldReplay replayed = replayHeldInput();
  // Counts only: the keys themselves may belong to a password.
  if (replayed.keys != 0 || replayed.mouse != 0) {
    logging::vlog("Held input replayed: {} key(s), {} mouse event(s)", replayed.keys,
                  replayed.mouse);
  }
}

Engine::HeldReplay Engine::replayHeldInput() {
  HeldReplay replayed;
  bool mouseDownSeen = false;
  for (;;) {
    // Each event is taken and replayed under the injection lock, so that a
    // release, which takes that lock too, never delivers later events ahead
    // of one the replay has in hand.
    OrderedLock inject(injectMu(), LockRank::inject);
    DeferredInput input;
    {
      OrderedLock held(heldMu_, LockRank::held);
      // A release in progress delivers everything held itself.
      if (held_.releasing()) return replayed;
      if (held_.drained()) {
        (void)held_.takeNext();  // forgets what was replayed, keeps the room
        if (!corrections_.hasJobs()) {
          held_.setBusy(false);
          seams_.replay.mouseGate(false);
        }
        return replayed;
      }
      // The next job goes first; the engine stays busy until it is done.
      if (corrections_.hasJobs()) return replayed;
      input = std::move(*held_.takeNext());
    }
    if (input.kind == DeferredInputKind::mouse) {
      if (isMouseDownEvent(input.mouse.eventType)) mouseDownSeen = true;
      replayMouse(input.mouse.token, input.mouse.eventType);
      ++replayed.mouse;
    } else {
      if (held_.focusMoved && !input.key.passthrough) {
        held_.focusMoved = false;
        if (!seams_.focus.awaitFocusJudged()) held_.focusUnknown = true;
      }
      replayKey(mouseDownSeen, input.key);
      if (keyMayMoveFocus(input.key)) held_.focusMoved = true;
      if (!input.key.passthrough) ++replayed.keys;
    }
  }
}

void Engine::replayKey(bool mouseDownSeen, const DeferredKey& key) {
  try {
    const std::uint64_t inFront = seams_.focus.foregroundWindow();
    if (!mouseDownSeen && held_.targetChanged(key, inFront)) {
      logging::metricQueueDrops.fetch_add(1);
      logging::vlog("skip_reason: deferred-app-changed");
      return;
    }
    if (mouseDownSeen) {
      replayLiterally(key);
      return;
    }
    if (held_.focusUnknown) {
      replayLiterally(key);
      held_.noteReplayedFocus(inFront, seams_.focus.foregroundWindow());
      return;
    }
    bool consumed = false;
    {
      OrderedLock typing(typingMu_, LockRank::typing);
      consumed = processKey({key.keycode, key.ch, key.flags}, key.at);
    }
    // A consumed key (for example the space that finished the next wrong
    // word) is typed by the job it queued.
    if (!consumed && !key.passthrough) {
      InjectingScope injectingScope;
      seams_.replay.postKey(key.keycode, key.ch, key.flags);
    }
    held_.noteReplayedFocus(inFront, seams_.focus.foregroundWindow());
  } catch (const std::exception& e) {
    logging::log("PANIC in deferred key replay: {}", e.what());
  } catch (...) {
    logging::log("PANIC in deferred key replay");
  }
}

void Engine::replayLiterally(const DeferredKey& key) {
  // After a replayed click the caret may be anywhere: deliver the keys as
  // typed without interpreting them.
  invalidateContext();
  if (key.passthrough) return;
  InjectingScope injectingScope;
  seams_.replay.postKey(key.keycode, key.ch, key.flags);
}

void Engine::replayMouse(std::uint64_t token, std::int64_t type) {
  try {
    if (isMouseDownEvent(type)) invalidateContext();
    seams_.replay.postMouse(token, type);
  } catch (const std::exception& e) {
    logging::log("PANIC in deferred mouse replay: {}", e.what());
  } catch (...) {
    logging::log("PANIC in deferred mouse replay");
  }
  seams_.replay.releaseMouse(token);
}

// Giving up on a stalled correction.

bool Engine::releaseOverdueHeldInput() {
  return releaseIfOverdue().release;
}

HeldInput::ReleaseCheck Engine::releaseIfOverdue() {
  // The injection lock keeps the release out of a correction being typed
  // and of a replay in progress. A worker that keeps it far too long is
  // stuck in the middle of typing, and the held keys go out regardless.
  OrderedLock inject(injectMu(), LockRank::inject, std::try_to_lock);
  std::vector<ReplacementJob> dropped;
  std::vector<DeferredInput> released;
  {
    OrderedLock held(heldMu_, LockRank::held);
    const Corrections::Running job = corrections_.running();
    const HeldInput::ReleaseCheck check =
        held_.releaseIfOverdue(clock(), {job.running, job.startedAt}, inject.ownsLock(), released);
    if (!check.release) return check;
    dropped = corrections_.abandonAll();
  }
  logging::log("Correction stalled: gave up on {} job(s), {} held events delivered as typed",
               dropped.size(), released.size());
  logging::metricQueueDrops.fetch_add(dropped.size());
  invalidateContext();
  for (const ReplacementJob& job : dropped) {
    if (ownsEndingKey(job)) corrections_.typeEnding(job);
  }
  // Events that arrive meanwhile are still held; they go out after these.
  for (;;) {
    deliverReleased(released);
    wipeKeys(released);
    released.clear();
    OrderedLock held(heldMu_, LockRank::held);
    if (held_.takeMoreReleased(released)) continue;
    // A replayed key may have queued a job meanwhile; it keeps the engine busy.
    if (!corrections_.hasJobs()) {
      held_.setBusy(false);
      seams_.replay.mouseGate(false);
    }
    return {true, std::nullopt};
  }
}

void Engine::deliverReleased(const std::vector<DeferredInput>& released) {
  for (const DeferredInput& input : released) {
    try {
      if (input.kind == DeferredInputKind::mouse) {
        seams_.replay.postMouse(input.mouse.token, input.mouse.eventType);
        seams_.replay.releaseMouse(input.mouse.token);
      } else if (!input.key.passthrough) {
        seams_.replay.postKey(input.key.keycode, input.key.ch, input.key.flags);
      }
    } catch (const std::exception& e) {
      logging::log("PANIC in held input release: {}", e.what());
    } catch (...) {
      logging::log("PANIC in held input release");
    }
  }
}

void Engine::wakeWatchLocked() {
  watchWake_ = true;
  watchCv_.notify_one();
}

void Engine::runHeldInputWatch() {
  OrderedLock held(heldMu_, LockRank::held);
  while (!watchStop_) {
    if (!held_.busy()) {
      watchCv_.wait(held.native(), [this] { return held_.busy() || watchStop_; });
      continue;
    }
    watchWake_ = false;
    held.unlock();
    const HeldInput::ReleaseCheck check = releaseIfOverdue();
    held.lock();
    if (watchStop_ || check.release) continue;
    const auto woken = [this] { return watchStop_ || watchWake_; };
    if (!check.next) {
      // Nothing held could become overdue: sleep until something is.
      watchCv_.wait(held.native(), woken);
      continue;
    }
    const auto wait = std::max<TimePoint::duration>(*check.next - clock(), {});
    watchCv_.wait_for(held.native(), wait, woken);
  }
}

}  // namespace engine
}  // namespace tavo
