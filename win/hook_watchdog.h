// Notices that the system has removed the low-level hooks. Windows removes a
// hook without a word when its procedure once takes longer than the system's
// time-out; input then keeps arriving (the system's last-input time moves
// on) while neither hook procedure is called any more. This is the decision
// over the tick counts; the hook thread samples the system, installs the
// hooks again when told to and reports it.
#pragma once

#include <chrono>
#include <cstdint>

namespace tavo::win {

// Milliseconds of the system's 32-bit tick counter (GetTickCount's, which
// the last-input time uses too); it wraps after 49.7 days, so ticks are only
// compared through their distance back from the current one.
using Tick = std::uint32_t;

struct HookWatchdogSample {
  Tick now = 0;
  Tick lastInput = 0;     // the system's last keyboard or mouse input
  Tick lastHookCall = 0;  // the latest entry into either hook procedure
  // False while another desktop has the input (the lock screen, an elevation
  // prompt): low-level hooks are not called for input there.
  bool inputDesktopOurs = true;
  // The window in front belongs to a program running as administrator
  // while this one does not: the system does not show its input to the
  // hooks of this program, which are not lost for that.
  bool foregroundElevated = false;
};

struct HookWatchdogVerdict {
  bool reinstall = false;
  // How long input has gone unseen by the hooks.
  std::chrono::milliseconds unseen{0};
  // The window in front went over to a program running as administrator,
  // or back: the tray says so, and the log says it the first time.
  bool elevatedChanged = false;
  bool elevatedInFront = false;
};

class HookWatchdog {
 public:
  // Input left unseen by the hooks for longer than this means they are
  // gone. Well above the delay a busy hook thread adds to a call, so that
  // only a lost hook passes it.
  static constexpr std::chrono::milliseconds kUnseenLimit{2000};
  static constexpr std::chrono::milliseconds kCheckInterval{1000};
  // Each reinstall that the hooks do not answer doubles the limit, up to
  // 2^kMaxBackoffShift times: when something other than a lost hook keeps
  // the calls away, the log and the counter see a few lines, not one a
  // second.
  static constexpr int kMaxBackoffShift = 6;

  // installedAt: when the hooks were installed; input before it is not theirs.
  explicit HookWatchdog(Tick installedAt, std::chrono::milliseconds unseenLimit = kUnseenLimit);

  // One periodic check. A verdict to reinstall assumes the caller does so at
  // sample.now.
  HookWatchdogVerdict check(const HookWatchdogSample& sample);

 private:
  std::chrono::milliseconds unseenLimit_;
  // Every input up to this tick is accounted for: the hooks saw it, or it
  // came before they were (re)installed or while another desktop had input.
  Tick covered_;
  // Input the hooks were not called for, found by a check: since when.
  bool pending_ = false;
  Tick pendingSince_ = 0;
  Tick lastReinstall_ = 0;
  // Reinstalls since the hooks were last called.
  int unanswered_ = 0;
  bool elevatedInFront_ = false;
};

}  // namespace tavo::win
