#include "win/hook_watchdog.h"

#include <algorithm>

namespace tavo::win {

HookWatchdog::HookWatchdog(Tick installedAt, std::chrono::milliseconds unseenLimit)
    : unseenLimit_(unseenLimit), covered_(installedAt) {}

HookWatchdogVerdict HookWatchdog::check(const HookWatchdogSample& sample) {
  // Ages are wrap-safe where ticks are not: a smaller age is a later tick.
  const auto age = [&sample](Tick tick) -> Tick { return sample.now - tick; };

  HookWatchdogVerdict verdict;
  verdict.elevatedInFront = sample.foregroundElevated;
  verdict.elevatedChanged = sample.foregroundElevated != elevatedInFront_;
  elevatedInFront_ = sample.foregroundElevated;
  if (!sample.inputDesktopOurs || sample.foregroundElevated) {
    // Whatever is typed there is not the hooks' to see, up to now.
    covered_ = sample.now;
    pending_ = false;
    return verdict;
  }
  if (unanswered_ > 0 && age(sample.lastHookCall) <= age(lastReinstall_)) unanswered_ = 0;
  if (age(sample.lastHookCall) < age(covered_)) {
    covered_ = sample.lastHookCall;
    // The hooks answered since the input pending at the last check.
    if (pending_ && age(covered_) <= age(pendingSince_)) pending_ = false;
  }
  if (age(sample.lastInput) >= age(covered_)) {
    pending_ = false;
    return verdict;
  }
  // Input the hooks have not been called for. It may only be waiting for
  // the hook thread, which runs this check between its calls, so it counts
  // from the check that first finds it rather than from the hooks' last
  // call, which may be long before after a pause in typing.
  if (!pending_) {
    pending_ = true;
    pendingSince_ = sample.lastInput;
  }
  const std::chrono::milliseconds unseen(age(pendingSince_));
  const int shift = std::min(unanswered_, kMaxBackoffShift);
  verdict.unseen = unseen;
  if (unseen <= unseenLimit_ * (1 << shift)) return verdict;

  covered_ = sample.now;
  pending_ = false;
  lastReinstall_ = sample.now;
  unanswered_ = std::min(unanswered_ + 1, kMaxBackoffShift);
  verdict.reinstall = true;
  return verdict;
}

}  // namespace tavo::win
