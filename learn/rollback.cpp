/*
 * Watches the keys typed after an automatic correction as a small state machine: onConversion arms
 * it, Backspaces move it from erasing to retyping, and matching characters complete the rollback.
 * A completed rollback goes to confirmRollback, whose candidates are kept apart from the watch
 * state, so a reset loses none of them. mu_ guards both; the Locked helpers, confirmRollback and
 * pruneOldestCandidate expect the caller to hold it.
 */
#include "learn/rollback.h"

#include <algorithm>
#include <utility>

#include "unicode/utf8.h"

namespace tavo {

inline namespace learn {

RollbackTracker::RollbackTracker(ExceptionLearner* store, MonotonicClockFn now)
    : store_(store),
      now_(now ? std::move(now) : MonotonicClockFn(std::chrono::steady_clock::now)) {}

void RollbackTracker::onConversion(std::string_view original, std::string_view replaced,
                                   std::string_view app) {
  if (original.empty() || replaced.empty()) return;
  std::lock_guard lock(mu_);
  phase_ = RollbackPhase::erasing;
  original_ = original;
  replaced_ = replaced;
  app_ = app;
  // The deadline is set once here; later keys do not extend it.
  expiresAt_ = now_() + kWatchFor;
  bsSeen_ = 0;
  typedBack_.clear();
}

RollbackObservation RollbackTracker::observeKey(RollbackKeyKind kind, char32_t ch) {
  std::lock_guard lock(mu_);
  if (phase_ == RollbackPhase::idle) return {};
  if (now_() > expiresAt_) {
    resetLocked();
    return {};
  }
  switch (kind) {
    case RollbackKeyKind::character:
      return observeCharLocked(ch);
    case RollbackKeyKind::backspace:
      observeBackspaceLocked();
      return {};
    case RollbackKeyKind::lineBreak:
      resetLocked();
      return {};
    default:
      return {};
  }
}

RollbackObservation RollbackTracker::observeCharLocked(char32_t ch) {
  if (phase_ == RollbackPhase::erasing) {
    // Typing before the replacement is gone is an edit, not a rollback.
    resetLocked();
    return {};
  }
  // ch is added as UTF-8, and the checks below compare bytes: for the original "teh", t and e keep
  // the watch going and h completes it, while t followed by h resets.
  utf8::append(typedBack_, ch);
  if (!std::string_view(original_).starts_with(typedBack_)) {
    resetLocked();
    return {};
  }
  if (typedBack_.size() != original_.size()) return {};

  RollbackObservation done;
  done.finished = true;
  // Both strings have to be taken before resetLocked clears them.
  done.word = std::move(original_);
  done.app = std::move(app_);
  resetLocked();
  done.learned = confirmRollback(done.app, done.word, now_());
  return done;
}

void RollbackTracker::observeBackspaceLocked() {
  if (phase_ == RollbackPhase::erasing) {
    ++bsSeen_;
    // Counted in code points, not bytes: a replacement of 3 two-byte letters needs 3 Backspaces,
    // not 6.
    if (bsSeen_ >= static_cast<std::int64_t>(utf8::countCodePoints(replaced_))) {
      phase_ = RollbackPhase::retyping;
      typedBack_.clear();
    }
    return;
  }
  // Erasing further before retyping is fine; correcting the retyped word
  // is not a rollback.
  if (!typedBack_.empty()) resetLocked();
}

void RollbackTracker::reset() {
  std::lock_guard lock(mu_);
  resetLocked();
}

RollbackPhase RollbackTracker::phase() const {
  std::lock_guard lock(mu_);
  return phase_;
}

std::size_t RollbackTracker::candidateCount() const {
  std::lock_guard lock(mu_);
  return candidates_.size();
}

void RollbackTracker::resetLocked() {
  phase_ = RollbackPhase::idle;
  original_.clear();
  replaced_.clear();
  app_.clear();
  typedBack_.clear();
  bsSeen_ = 0;
}

bool RollbackTracker::confirmRollback(std::string_view app, std::string_view word,
                                      std::chrono::steady_clock::time_point now) {
  if (app.empty() || word.empty()) return false;
  const std::string key = makeKey(app, word);
  // A candidate past the window is not erased here but overwritten below with the current time, so
  // its seven days start again.
  if (auto it = candidates_.find(key);
      it != candidates_.end() && now - it->second.firstSeen <= kCandidateWindow) {
    candidates_.erase(it);
    if (store_ == nullptr) return false;
    return !store_->add(app, word).failed();
  }
  candidates_[key] = RollbackCandidate{1, now};
  pruneOldestCandidate();
  return false;
}

void RollbackTracker::pruneOldestCandidate() {
  if (candidates_.size() <= kMaxCandidates) return;
  // This runs after each insertion, so the map is at most one over the limit and a single erase is
  // enough.
  const auto oldest = std::min_element(
      candidates_.begin(), candidates_.end(),
      [](const auto& a, const auto& b) { return a.second.firstSeen < b.second.firstSeen; });
  candidates_.erase(oldest);
}

}  // namespace learn
}  // namespace tavo
