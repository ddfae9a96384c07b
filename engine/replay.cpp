// Input that arrives while a correction is in flight is held back in
// arrival order and replayed by the worker afterwards: through the engine's
// own processing where that is still meaningful, as typed where it is not.
#include <exception>

#include "base/logging.h"
#include "base/metrics.h"
#include "engine/app.h"
#include "engine/injection.h"

namespace tavo {

namespace {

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

void App::appendDeferredLocked(DeferredInput input) {
  if (deferred_.capacity() == 0) deferred_.reserve(kDeferredInitialCapacity);
  deferred_.push_back(std::move(input));
  if (deferred_.size() - deferredHead_ > heldInputLimit_ && !releaseRequested_) {
    releaseRequested_ = true;
    watchCv_.notify_one();
  }
}

App::DeferDecision App::deferWhileBusy(KeyCode k, KeyChar c, KeyFlags f) {
  std::lock_guard defer(deferMu_);
  if (!busy_) return {false, false};
  DeferredInput input;
  input.kind = DeferredInputKind::deferredKindKey;
  input.key.keycode = k;
  input.key.ch = c;
  input.key.flags = f;
  // The window really in front, not the cached application: the cache
  // trails a switch, and keys typed right after one would be taken for
  // the previous application's.
  if (ops_.foregroundWindow) {
    input.key.window = ops_.foregroundWindow();
  } else {
    input.key.app = frontmostApp();
  }
  input.key.at = clock();
  input.at = input.key.at;
  input.key.passthrough = c == 0 && isModifierKeycode(k);
  const bool passthrough = input.key.passthrough;
  appendDeferredLocked(std::move(input));
  // A modifier event reaches the system now and is only remembered for the
  // engine; every other key-down is swallowed, and so will be its key-up.
  if (passthrough) return {true, false};
  heldDown_.set(k);
  return {true, true};
}

bool App::onMouseEvent(std::uint64_t token, std::int64_t type) {
  if (token == 0) {
    if (isMouseDownEvent(type)) noteMouseDown();
    return false;
  }
  std::lock_guard defer(deferMu_);
  if (busy_) {
    DeferredInput input;
    input.kind = DeferredInputKind::deferredKindMouse;
    input.mouse = {token, type};
    input.at = clock();
    appendDeferredLocked(std::move(input));
    return true;
  }
  if (isMouseDownEvent(type)) invalidateContext();
  return false;
}

void App::noteMouseDown() {
  bool busy = false;
  {
    std::lock_guard defer(deferMu_);
    busy = busy_;
  }
  // A click that was not captured during a correction changes nothing.
  if (!busy) invalidateContext();
}

void App::replayDeferred() {
  const HeldReplay replayed = replayHeldInput();
  // Counts only: the keys themselves may belong to a password.
  if (replayed.keys != 0 || replayed.mouse != 0) {
    logging::vlog("Held input replayed: {} key(s), {} mouse event(s)", replayed.keys,
                  replayed.mouse);
  }
}

App::HeldReplay App::replayHeldInput() {
  HeldReplay replayed;
  bool mouseDownSeen = false;
  for (;;) {
    // Each event is taken and replayed under the injection lock, so that a
    // release, which takes that lock too, never delivers later events ahead
    // of one the replay has in hand.
    std::lock_guard inject(injectMu());
    DeferredInput input;
    {
      std::lock_guard defer(deferMu_);
      // A release in progress delivers everything held itself.
      if (releasing_) return replayed;
      if (deferredHead_ >= deferred_.size()) {
        // Drained: forget the replayed entries but keep the room.
        forgetDeferredLocked();
        focusFollow_.clear();
        replayFocusMoved_ = false;
        replayFocusUnknown_ = false;
        if (!queueHasJobs()) {
          busy_ = false;
          if (ops_.mouseGate) ops_.mouseGate(false);
        }
        return replayed;
      }
      // The next job goes first; the engine stays busy until it is done.
      if (queueHasJobs()) return replayed;
      input = std::move(deferred_[deferredHead_++]);
    }
    if (input.kind == DeferredInputKind::deferredKindMouse) {
      if (isMouseDownEvent(input.mouse.eventType)) mouseDownSeen = true;
      replayMouse(input.mouse.token, input.mouse.eventType);
      ++replayed.mouse;
    } else {
      if (replayFocusMoved_ && !input.key.passthrough) {
        replayFocusMoved_ = false;
        if (ops_.awaitFocusJudged && !ops_.awaitFocusJudged()) replayFocusUnknown_ = true;
      }
      replayKey(mouseDownSeen, input.key);
      if (keyMayMoveFocus(input.key)) replayFocusMoved_ = true;
      if (!input.key.passthrough) ++replayed.keys;
    }
  }
}

bool App::replayTargetChanged(const DeferredKey& key, std::uint64_t inFront) const {
  if (key.window != 0 && ops_.foregroundWindow) {
    std::uint64_t meant = key.window;
    for (const FocusFollow& follow : focusFollow_) {
      if (follow.from == key.window) meant = follow.to;
    }
    return meant != inFront;
  }
  return !key.app.empty() && key.app != frontmostApp();
}

void App::noteReplayedFocus(std::uint64_t before, std::uint64_t after) {
  if (before == after) return;
  // The keys held back behind the one that moved the focus were typed for
  // where it leads, whether they were tagged with the window it left or
  // with one an earlier switch led to it; a chain of switches leads them
  // all to the last window.
  bool known = false;
  for (FocusFollow& follow : focusFollow_) {
    if (follow.to == before) follow.to = after;
    if (follow.from == before) {
      follow.to = after;
      known = true;
    }
  }
  if (!known) focusFollow_.push_back({before, after});
}

void App::forgetDeferredLocked() {
  // Keys held back may have been typed into a password field: their
  // characters do not stay behind in the room the list keeps.
  for (DeferredInput& input : deferred_) {
    input.key.ch = 0;
    input.key.keycode = 0;
  }
  deferred_.clear();
  deferredHead_ = 0;
}

void App::replayKey(bool mouseDownSeen, const DeferredKey& key) {
  try {
    const std::uint64_t inFront = ops_.foregroundWindow ? ops_.foregroundWindow() : 0;
    if (!mouseDownSeen && replayTargetChanged(key, inFront)) {
      logging::metricQueueDrops.fetch_add(1);
      logging::vlog("skip_reason: deferred-app-changed");
      return;
    }
    if (mouseDownSeen) {
      observeLiteralReplay(key);
      return;
    }
    if (replayFocusUnknown_) {
      observeLiteralReplay(key);
      if (ops_.foregroundWindow) noteReplayedFocus(inFront, ops_.foregroundWindow());
      return;
    }
    bool consumed = false;
    {
      std::lock_guard handle(handleMu_);
      consumed = processKeyEvent(key.keycode, key.ch, key.flags, key.at);
    }
    // A consumed key (for example the space that finished the next wrong
    // word) is typed by the job it queued.
    if (!consumed && !key.passthrough && ops_.postKey) {
      InjectingScope injectingScope;
      ops_.postKey(key.keycode, key.ch, key.flags);
    }
    if (ops_.foregroundWindow) noteReplayedFocus(inFront, ops_.foregroundWindow());
  } catch (const std::exception& e) {
    logging::log("PANIC in deferred key replay: {}", e.what());
  } catch (...) {
    logging::log("PANIC in deferred key replay");
  }
}

void App::observeLiteralReplay(const DeferredKey& key) {
  // After a replayed click the caret may be anywhere: deliver the keys as
  // typed without interpreting them.
  invalidateContext();
  if (key.passthrough || !ops_.postKey) return;
  InjectingScope injectingScope;
  ops_.postKey(key.keycode, key.ch, key.flags);
}

void App::replayMouse(std::uint64_t token, std::int64_t type) {
  try {
    if (isMouseDownEvent(type)) invalidateContext();
    if (ops_.postMouse) ops_.postMouse(token, type);
  } catch (const std::exception& e) {
    logging::log("PANIC in deferred mouse replay: {}", e.what());
  } catch (...) {
    logging::log("PANIC in deferred mouse replay");
  }
  if (ops_.releaseMouse) ops_.releaseMouse(token);
}

}  // namespace tavo

namespace tavo {

bool App::heldInputOverdueLocked(TimePoint now, bool byCount) const {
  const std::size_t held = deferred_.size() - deferredHead_;
  if (byCount && held > heldInputLimit_) return true;
  // The user waits only for swallowed events; modifiers reached the system.
  // A slow correction that holds nothing back is given its time.
  std::size_t oldest = deferredHead_;
  while (oldest < deferred_.size() &&
         deferred_[oldest].kind == DeferredInputKind::deferredKindKey &&
         deferred_[oldest].key.passthrough) {
    ++oldest;
  }
  if (oldest == deferred_.size()) return false;
  if (jobRunning_ && !jobAbandoned(jobSerial_) && now - jobStartedAt_ >= kHeldInputTimeout) {
    return true;
  }
  return now - deferred_[oldest].at >= kHeldInputTimeout;
}

bool App::releaseOverdueHeldInput() {
  // The injection lock keeps the release out of a correction being typed
  // and of a replay in progress. A worker that keeps it far too long is
  // stuck in the middle of typing, and the held keys go out regardless.
  std::unique_lock inject(injectMu(), std::try_to_lock);
  std::vector<ReplacementJob> dropped;
  std::vector<DeferredInput> released;
  const auto takeHeldLocked = [this, &released] {
    for (std::size_t i = deferredHead_; i < deferred_.size(); ++i) {
      released.push_back(std::move(deferred_[i]));
    }
    forgetDeferredLocked();
  };
  {
    std::shared_lock jobsLock(jobsMu_);
    std::lock_guard defer(deferMu_);
    releaseRequested_ = false;
    if (!busy_ || releasing_) return false;
    const TimePoint now = clock();
    const bool overdue = inject.owns_lock()
                             ? heldInputOverdueLocked(now, true)
                             : heldInputOverdueLocked(now - kHeldInputTimeout, false);
    if (!overdue) return false;
    releasing_ = true;
    if (jobRunning_ && !jobAbandoned(jobSerial_)) {
      abandonedSerial_.store(jobSerial_);
      if (!jobCommitted_) dropped.push_back(runningEnding_);
    }
    // Queued jobs came before every held event; their swallowed endings are
    // typed first.
    if (jobs_) {
      while (std::optional<ReplacementJob> job = jobs_->tryPop())
        dropped.push_back(std::move(*job));
    }
    takeHeldLocked();
  }
  logging::log("Correction stalled: gave up on {} job(s), {} held events delivered as typed",
               dropped.size(), released.size());
  logging::metricQueueDrops.fetch_add(dropped.size());
  {
    std::lock_guard handle(handleMu_);
    invalidateContext();
  }
  for (const ReplacementJob& job : dropped) {
    if (job.kind == ReplacementJobKind::jobReplace && job.boundary != 0) synthesizeBoundary(job);
  }
  // Events that arrive meanwhile are still held; they go out after these.
  for (;;) {
    deliverReleased(released);
    // As in forgetDeferredLocked: the keys may be a password's.
    for (DeferredInput& input : released) {
      input.key.ch = 0;
      input.key.keycode = 0;
    }
    released.clear();
    std::shared_lock jobsLock(jobsMu_);
    std::lock_guard defer(deferMu_);
    if (deferredHead_ < deferred_.size()) {
      takeHeldLocked();
      continue;
    }
    releasing_ = false;
    // A replayed key may have queued a job meanwhile; it keeps the engine busy.
    if (!jobs_ || jobs_->empty()) {
      busy_ = false;
      if (ops_.mouseGate) ops_.mouseGate(false);
    }
    return true;
  }
}

void App::deliverReleased(std::vector<DeferredInput>& released) {
  for (const DeferredInput& input : released) {
    try {
      if (input.kind == DeferredInputKind::deferredKindMouse) {
        if (ops_.postMouse) ops_.postMouse(input.mouse.token, input.mouse.eventType);
        if (ops_.releaseMouse) ops_.releaseMouse(input.mouse.token);
      } else if (!input.key.passthrough && ops_.postKey) {
        ops_.postKey(input.key.keycode, input.key.ch, input.key.flags);
      }
    } catch (const std::exception& e) {
      logging::log("PANIC in held input release: {}", e.what());
    } catch (...) {
      logging::log("PANIC in held input release");
    }
  }
}

void App::runHeldInputWatch() {
  std::unique_lock defer(deferMu_);
  while (!watchStop_) {
    if (!busy_) {
      watchCv_.wait(defer, [this] { return busy_ || watchStop_; });
      continue;
    }
    watchCv_.wait_for(defer, kHeldInputCheckInterval,
                      [this] { return watchStop_ || releaseRequested_; });
    if (watchStop_) break;
    defer.unlock();
    releaseOverdueHeldInput();
    defer.lock();
  }
}

}  // namespace tavo
