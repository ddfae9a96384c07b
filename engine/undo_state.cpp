/*
 * Keeps a single correction behind a mutex, each save overwriting the one before, and hands out
 * copies of it. An empty original_ marks that there is nothing to undo, whatever the other fields
 * hold.
 */
#include "engine/undo_state.h"

#include <utility>

namespace tavo {

inline namespace engine {

// An empty clock falls back to wallClockNow, so now_ can be called unchecked.
UndoState::UndoState(ClockFn now) : now_(now ? std::move(now) : ClockFn(wallClockNow)) {}

void UndoState::saveForApp(std::string_view original, std::string_view tail,
                           std::string_view replaced, std::string_view app,
                           std::string_view learned, bool learns, bool capsLockOff) {
  // Read before locking, so the supplied clock never runs while mu_ is held.
  const TimePoint now = now_();
  std::lock_guard lock(mu_);
  original_ = original;
  tail_ = tail;
  replaced_ = replaced;
  app_ = app;
  learned_ = learned;
  learns_ = learns;
  capsLockOff_ = capsLockOff;
  timestamp_ = now;
}

UndoSnapshot UndoState::peekWithApp() const {
  const TimePoint now = now_();
  // An age of exactly 5000 ms still passes the check below.
  std::lock_guard lock(mu_);
  // A negative age (the wall clock was set back) still counts as valid.
  if (original_.empty() || now - timestamp_ > kValidFor) return {};
  return UndoSnapshot{original_, tail_, replaced_, app_, learned_, learns_, capsLockOff_, true};
}

void UndoState::consumeIfMatches(std::string_view original, std::string_view replaced,
                                 std::string_view app) {
  std::lock_guard lock(mu_);
  // Compared and cleared under one lock, so a different correction saved since the caller's peek
  // survives.
  if (original_ == original && replaced_ == replaced && app_ == app) forgetLocked();
}

void UndoState::reset() {
  std::lock_guard lock(mu_);
  forgetLocked();
}

void UndoState::clearOriginal() {
  std::lock_guard lock(mu_);
  // Enough to make peekWithApp return ok = false.
  original_.clear();
}

// The caller must hold mu_, which is not recursive and so cannot be locked again here.
void UndoState::forgetLocked() {
  original_.clear();
  replaced_.clear();
  app_.clear();
  learned_.clear();
  capsLockOff_ = false;
  timestamp_ = TimePoint{};
}

}  // namespace engine
}  // namespace tavo
