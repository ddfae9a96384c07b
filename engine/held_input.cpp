#include "engine/held_input.h"

#include <algorithm>
#include <utility>

namespace tavo {

inline namespace engine {

void wipeKeys(std::vector<DeferredInput>& inputs) {
  for (DeferredInput& input : inputs) {
    input.key.ch = 0;
    input.key.keycode = 0;
  }
}

HeldInput::HeldInput(std::size_t limit) : limit_(limit) {}

bool HeldInput::hold(DeferredInput input) {
  if (held_.capacity() == 0) held_.reserve(kInitialCapacity);
  const bool swallowed = input.kind == DeferredInputKind::mouse || !input.key.passthrough;
  const bool first = swallowed && !oldestSwallowed();
  held_.push_back(std::move(input));
  if (held_.size() - head_ > limit_ && !releaseRequested_) {
    releaseRequested_ = true;
    return true;
  }
  return first;
}

bool HeldInput::takeKeyUp(KeyCode k) {
  if (!down_.test(k)) return false;
  down_.reset(k);
  return true;
}

std::optional<DeferredInput> HeldInput::takeNext() {
  if (drained()) {
    // Drained: forget the replayed entries but keep the room.
    forget();
    focusFollow_.clear();
    focusMoved = false;
    focusUnknown = false;
    return std::nullopt;
  }
  return std::move(held_[head_++]);
}

std::optional<TimePoint> HeldInput::oldestSwallowed() const {
  for (std::size_t i = head_; i < held_.size(); ++i) {
    const DeferredInput& input = held_[i];
    if (input.kind != DeferredInputKind::key || !input.key.passthrough) return input.at;
  }
  return std::nullopt;
}

HeldInput::ReleaseCheck HeldInput::releaseIfOverdue(TimePoint now, RunningJob job,
                                                    bool injectionFree,
                                                    std::vector<DeferredInput>& out) {
  releaseRequested_ = false;
  if (!busy_ || releasing_) return {};
  if (injectionFree && held_.size() - head_ > limit_) {
    releasing_ = true;
    takeAll(out);
    return {true, std::nullopt};
  }
  // The user waits only for swallowed events; modifiers reached the system.
  // A slow correction that holds nothing back is given its time.
  const std::optional<TimePoint> oldest = oldestSwallowed();
  if (!oldest) return {};
  TimePoint since = *oldest;
  if (job.running) since = std::min(since, job.startedAt);
  const TimePoint due = since + kTimeout;
  const TimePoint dueWhileTyping = due + kTimeout;
  if (now >= (injectionFree ? due : dueWhileTyping)) {
    releasing_ = true;
    takeAll(out);
    return {true, std::nullopt};
  }
  if (injectionFree || now < due) return {false, due};
  return {false, std::min(dueWhileTyping, now + kRetryInterval)};
}

bool HeldInput::takeMoreReleased(std::vector<DeferredInput>& out) {
  if (head_ < held_.size()) {
    takeAll(out);
    return true;
  }
  releasing_ = false;
  return false;
}

void HeldInput::takeAll(std::vector<DeferredInput>& out) {
  for (std::size_t i = head_; i < held_.size(); ++i) out.push_back(std::move(held_[i]));
  forget();
}

void HeldInput::forget() {
  // Keys held back may have been typed into a password field: their
  // characters do not stay behind in the room the list keeps.
  wipeKeys(held_);
  held_.clear();
  head_ = 0;
}

bool HeldInput::targetChanged(const DeferredKey& key, std::uint64_t inFront) const {
  if (key.window == 0) return false;
  std::uint64_t meant = key.window;
  for (const FocusFollow& follow : focusFollow_) {
    if (follow.from == key.window) meant = follow.to;
  }
  return meant != inFront;
}

void HeldInput::noteReplayedFocus(std::uint64_t before, std::uint64_t after) {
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

}  // namespace engine
}  // namespace tavo
