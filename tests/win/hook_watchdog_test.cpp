#include "win/hook_watchdog.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavo::win {
namespace {

using std::chrono::milliseconds;

// A session against a manual tick counter. Typing moves the system's
// last-input time; a key the hooks see also moves their last call. Each
// scenario runs from several starting ticks, one just before the 32-bit
// counter wraps.
class WatchdogSession : public ::testing::TestWithParam<Tick> {
 protected:
  Tick now_ = GetParam();
  Tick lastInput_ = GetParam() - 5000;
  Tick lastHookCall_ = GetParam() - 5000;
  bool ourDesktop_ = true;
  bool elevatedInFront_ = false;
  HookWatchdog watchdog_{GetParam()};

  void wait(Tick ms) { now_ += ms; }
  // A key typed now, which the hooks are called for at once or never.
  void key(bool hooksSee) {
    lastInput_ = now_;
    if (hooksSee) lastHookCall_ = now_;
  }
  HookWatchdogVerdict check() {
    return watchdog_.check({now_, lastInput_, lastHookCall_, ourDesktop_, elevatedInFront_});
  }
  // Types one unseen key every 100 ms and checks every second until the
  // watchdog asks for a reinstall; the milliseconds that took.
  Tick typeUnseenUntilReinstall(Tick giveUpAfter = 600000) {
    for (Tick spent = 0; spent < giveUpAfter; spent += 100) {
      wait(100);
      key(false);
      if (spent % 1000 == 900 && check().reinstall) return spent + 100;
    }
    ADD_FAILURE() << "no reinstall within " << giveUpAfter << " ms";
    return giveUpAfter;
  }
};

INSTANTIATE_TEST_SUITE_P(StartTicks, WatchdogSession,
                         ::testing::Values(Tick{1000}, Tick{0x7FFFFF00u}, Tick{0xFFFFF000u}));

TEST_P(WatchdogSession, HooksThatSeeEveryKeyAreLeftAloneEvenWhenTheyAnswerLate) {
  for (int second = 0; second < 120; ++second) {
    for (int k = 0; k < 10; ++k) {
      wait(100);
      key(true);
    }
    EXPECT_FALSE(check().reinstall) << "second " << second;
  }
  // The hook thread stalls for 1.9 s: the keys typed meanwhile reach the
  // hooks only once it is free again, and a check falls inside the stall.
  for (int k = 0; k < 19; ++k) {
    wait(100);
    key(false);
    if (k == 9) {
      EXPECT_FALSE(check().reinstall);
    }
  }
  wait(1);
  lastHookCall_ = now_;
  EXPECT_FALSE(check().reinstall);
  // A pause in typing is no loss either.
  wait(3600 * 1000);
  EXPECT_FALSE(check().reinstall);
}

TEST_P(WatchdogSession, InputUnseenForMoreThanTheLimitAsksForOneReinstall) {
  wait(500);
  key(true);
  wait(100);
  key(false);  // the hooks are gone from here on, and nothing more is typed
  HookWatchdogVerdict verdict = check();
  EXPECT_FALSE(verdict.reinstall);
  // Exactly the limit is still within it; one millisecond more is not.
  wait(2000);
  verdict = check();
  EXPECT_FALSE(verdict.reinstall);
  EXPECT_EQ(verdict.unseen, milliseconds(2000));
  wait(1);
  verdict = check();
  EXPECT_TRUE(verdict.reinstall);
  EXPECT_EQ(verdict.unseen, milliseconds(2001));
  // Asked once: the same input does not ask again.
  wait(10000);
  EXPECT_FALSE(check().reinstall);

  // Typing on, the hooks are still not called after the reinstall: the
  // unseen time counts from the check that first finds an unseen key, and
  // the limit has doubled.
  EXPECT_EQ(typeUnseenUntilReinstall(), 6000U);
}

TEST_P(WatchdogSession, KeyTheHookThreadHasNotTakenYetAfterPauseIsNoLoss) {
  key(true);
  wait(60000);
  // The key arrives just as the hook thread runs a check: its hook call
  // follows the check, a minute after the previous one.
  key(false);
  EXPECT_FALSE(check().reinstall);
  wait(5);
  lastHookCall_ = now_;
  for (int i = 0; i < 5; ++i) {
    wait(1000);
    EXPECT_FALSE(check().reinstall);
  }
}

TEST_P(WatchdogSession, ReinstalledHooksThatAnswerStartAfreshAtTheBaseLimit) {
  ASSERT_EQ(typeUnseenUntilReinstall(), 4000U);

  // The new hooks see the keys: nothing more to do, for as long as they do.
  for (int i = 0; i < 100; ++i) {
    wait(100);
    key(true);
    if (i % 10 == 9) {
      EXPECT_FALSE(check().reinstall);
    }
  }
  // Lost again later: noticed after the base limit, not a doubled one.
  EXPECT_EQ(typeUnseenUntilReinstall(), 4000U);
}

TEST_P(WatchdogSession, ReinstallsTheHooksDoNotAnswerComeLessAndLessOften) {
  std::vector<Tick> gaps;
  for (int i = 0; i < 9; ++i) gaps.push_back(typeUnseenUntilReinstall());
  // 2 s, 4 s, 8 s ... from the first check that finds the unseen keys, one
  // second after typing starts; the growth stops at 2 s times 64.
  const std::vector<Tick> expected = {4000,  6000,   10000,  18000, 34000,
                                      66000, 130000, 130000, 130000};
  EXPECT_EQ(gaps, expected);

  // One answer from the hooks resets the series.
  wait(100);
  key(true);
  EXPECT_FALSE(check().reinstall);
  EXPECT_EQ(typeUnseenUntilReinstall(), 4000U);
}

TEST_P(WatchdogSession, InputOnAnotherDesktopIsNotLoss) {
  key(true);
  // The lock screen: the hooks are not called for the password typed there.
  ourDesktop_ = false;
  for (int i = 0; i < 50; ++i) {
    wait(100);
    key(false);
    if (i % 10 == 9) {
      EXPECT_FALSE(check().reinstall);
    }
  }
  // Back on our desktop, the password's keys are not held against the hooks,
  // even at the first check after the switch, with nothing typed since.
  ourDesktop_ = true;
  wait(1000);
  EXPECT_FALSE(check().reinstall);
  wait(5000);
  EXPECT_FALSE(check().reinstall);
  // Keys after the return that the hooks miss still count.
  EXPECT_EQ(typeUnseenUntilReinstall(), 4000U);
}

TEST_P(WatchdogSession, InputToAnAdministratorsWindowIsNotLoss) {
  key(true);
  // An elevated window in front: the system does not call the hooks of a
  // program without elevation for what is typed there, for minutes on end.
  elevatedInFront_ = true;
  int changes = 0;
  for (int i = 0; i < 3000; ++i) {
    wait(100);
    key(false);
    if (i % 10 == 9) {
      const HookWatchdogVerdict verdict = check();
      EXPECT_FALSE(verdict.reinstall) << i;
      EXPECT_TRUE(verdict.elevatedInFront);
      changes += verdict.elevatedChanged ? 1 : 0;
    }
  }
  EXPECT_EQ(changes, 1);
  // Back in an ordinary window, once told, and keys missed there count.
  elevatedInFront_ = false;
  wait(1000);
  const HookWatchdogVerdict back = check();
  EXPECT_FALSE(back.reinstall);
  EXPECT_TRUE(back.elevatedChanged);
  EXPECT_FALSE(back.elevatedInFront);
  EXPECT_EQ(typeUnseenUntilReinstall(), 4000U);
}

TEST_P(WatchdogSession, InputFromBeforeTheHooksWereInstalledIsNotTheirs) {
  // lastInput_ and lastHookCall_ start 5 s before installation, and no
  // hook has been called since.
  lastHookCall_ = now_ - 40000;
  wait(30000);
  EXPECT_FALSE(check().reinstall);
  wait(10);
  key(true);
  wait(5000);
  EXPECT_FALSE(check().reinstall);
}

}  // namespace
}  // namespace tavo::win
