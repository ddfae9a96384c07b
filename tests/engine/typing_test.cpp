// The typing core alone, without threads: tables of key events and the
// reaction to the last one, and the held input's deadlines.
#include "engine/typing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "detect/detector.h"
#include "detect/lists/dict.h"
#include "engine/held_input.h"
#include "settings/config.h"
#include "simulated_editor.h"
#include "tests/engine/fake_platform.h"

namespace tavo {
inline namespace engine {

namespace {

using namespace std::chrono_literals;
using testing::FakePlatform;
using testing::keyCodeFor;

KeyEvent letter(char32_t c) {
  return {keyCodeFor(c), static_cast<KeyChar>(c), 0};
}

class TypingCoreTest : public ::testing::Test {
 protected:
  TypingCoreTest()
      : ru_(detect::loadDictFromText("ru", testing::kRussianWords).value),
        en_(detect::loadDictFromText("en", testing::kEnglishWords).value),
        detector_(ru_, en_),
        undo_([this] { return now_; }),
        core_(config_, nullptr, detector_, nullptr, undo_, platform_) {}

  // Feeds the text key by key; each reaction's job is taken as queued.
  void type(std::string_view text) {
    utf8::forEachCodePoint(text, [this](char32_t c) { (void)key(letter(c)); });
  }
  TypingCore::Reaction key(const KeyEvent& event, bool queued = true) {
    TypingCore::Reaction reaction = core_.onKey(event, now_);
    if (reaction.job) core_.settle(queued);
    return reaction;
  }

  settings::Config config_;
  detect::Dict ru_;
  detect::Dict en_;
  detect::Detector detector_;
  TimePoint now_ = TimePoint{} + 24h;
  UndoState undo_;
  FakePlatform platform_;
  TypingCore core_;
};

TEST_F(TypingCoreTest, TheLastKeyOfEachSequenceGetsItsReaction) {
  struct Case {
    const char* name;
    std::string typed;  // before the last key
    KeyEvent last;
    bool swallow;
    std::optional<ReplacementJobKind> job;
    std::string jobText;  // what the job types
    std::int64_t jobErases;
    bool contextEnded;
  };
  const Case cases[] = {
      {"wrong word, space", "ghbdtn", letter(U' '), true, ReplacementJobKind::replace, "привет ", 6,
       false},
      {"right word, space", "hello", letter(U' '), false, std::nullopt, "", 0, false},
      {"letter", "ghbdt", letter(U'n'), false, std::nullopt, "", 0, false},
      {"wrong word, Enter",
       "ghbdtn",
       {keycode::kReturn, keychar::kReturn, 0},
       true,
       ReplacementJobKind::replace,
       "привет",
       6,
       false},
      {"arrow", "ghbdtn", {keycode::kLeftArrow, 0, 0}, false, std::nullopt, "", 0, true},
      {"selection shortcut",
       "",
       {keycode::kX, U'x', kMaskCtrl | kMaskShift},
       true,
       ReplacementJobKind::selection,
       "",
       0,
       false},
      {"other shortcut", "ghb", {keycode::kX, U'x', kMaskCtrl}, false, std::nullopt, "", 0, true},
      {"undo, nothing to undo",
       "",
       {keycode::kZ, U'z', kMaskCtrl},
       false,
       std::nullopt,
       "",
       0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core_.endContext();
    type(c.typed);
    const TypingCore::Reaction reaction = key(c.last);
    EXPECT_EQ(reaction.swallow, c.swallow);
    EXPECT_EQ(reaction.contextEnded, c.contextEnded);
    ASSERT_EQ(reaction.job.has_value(), c.job.has_value());
    if (!c.job) continue;
    EXPECT_EQ(reaction.job->kind, *c.job);
    EXPECT_EQ(reaction.job->text, c.jobText);
    EXPECT_EQ(reaction.job->deleteChars, c.jobErases);
    EXPECT_EQ(reaction.job->app, "notepad");
    EXPECT_EQ(reaction.job->generation, core_.generation());
  }
}

TEST_F(TypingCoreTest, PasswordFieldOrPauseEndsTheContextAndPassesEverything) {
  for (std::atomic<bool>* knob : {&platform_.secretField, &platform_.trayOn}) {
    core_.endContext();
    type("ghbdtn");
    knob->store(knob == &platform_.trayOn ? false : true);
    const std::uint64_t before = core_.generation();
    const TypingCore::Reaction reaction = key(letter(U' '));
    EXPECT_FALSE(reaction.swallow);
    EXPECT_FALSE(reaction.job);
    EXPECT_TRUE(reaction.contextEnded);
    EXPECT_GT(core_.generation(), before);
    knob->store(knob == &platform_.trayOn);
  }
}

// What a job changes in the core counts only once the job was queued: a
// refused undo leaves the correction to undo, a refused conversion the word.
TEST_F(TypingCoreTest, RefusedJobChangesNothing) {
  undo_.saveForApp("ghbdtn", " ", "привет ", "notepad");
  const KeyEvent ctrlZ{keycode::kZ, U'z', kMaskCtrl};
  TypingCore::Reaction refused = key(ctrlZ, /*queued=*/false);
  ASSERT_TRUE(refused.job);
  EXPECT_EQ(refused.job->kind, ReplacementJobKind::undo);
  EXPECT_EQ(refused.job->text, "ghbdtn ");
  EXPECT_TRUE(undo_.peekWithApp().ok);
  const TypingCore::Reaction taken = key(ctrlZ);
  ASSERT_TRUE(taken.job);
  EXPECT_FALSE(undo_.peekWithApp().ok);

  // The word being typed, converted by double Shift: kept when refused.
  type("ghbdtn");
  const KeyEvent shiftDown{keycode::kShift, 0, kMaskShift};
  const KeyEvent shiftUp{keycode::kShift, 0, 0};
  (void)key(shiftDown);
  (void)key(shiftUp);
  (void)key(shiftDown);
  const TypingCore::Reaction converted = key(shiftUp, /*queued=*/false);
  ASSERT_TRUE(converted.job);
  EXPECT_EQ(converted.job->text, "привет");
  EXPECT_FALSE(converted.swallow);  // the Shift release passes
  // Still the word being typed: a space finishes and corrects it.
  const TypingCore::Reaction space = key(letter(U' '));
  ASSERT_TRUE(space.job);
  EXPECT_EQ(space.job->text, "привет ");
}

// When the held input must next be looked at: never while nothing the user
// waits for is held; at the oldest held event's or the running job's start
// plus the time-out; with a worker in the middle of typing, twice that, and
// meanwhile again soon.
TEST(HeldInputDeadline, FollowsTheOldestWaitAndTheRunningJob) {
  const TimePoint t0 = TimePoint{} + 24h;
  const auto key = [](TimePoint at, bool passthrough) {
    DeferredInput input;
    input.at = at;
    input.key.at = at;
    input.key.passthrough = passthrough;
    return input;
  };
  struct Case {
    const char* name;
    std::vector<DeferredInput> held;
    HeldInput::RunningJob job;
    TimePoint now;
    bool injectionFree;
    bool release;
    std::optional<TimePoint> next;
  };
  const auto timeout = HeldInput::kTimeout;
  const Case cases[] = {
      {"nothing held", {}, {true, t0}, t0 + 10 * timeout, true, false, std::nullopt},
      {"only a modifier",
       {key(t0, true)},
       {true, t0},
       t0 + 10 * timeout,
       true,
       false,
       std::nullopt},
      {"a key, in time", {key(t0, false)}, {}, t0 + 1ms, true, false, t0 + timeout},
      {"a key, overdue", {key(t0, false)}, {}, t0 + timeout, true, true, std::nullopt},
      {"an older job", {key(t0, false)}, {true, t0 - 400ms}, t0, true, false, t0 + timeout - 400ms},
      {"worker typing, before the time-out", {key(t0, false)}, {}, t0, false, false, t0 + timeout},
      {"worker typing, after it",
       {key(t0, false)},
       {},
       t0 + timeout + 50ms,
       false,
       false,
       t0 + timeout + 50ms + HeldInput::kRetryInterval},
      {"worker typing, twice the time-out",
       {key(t0, false)},
       {},
       t0 + 2 * timeout,
       false,
       true,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeldInput held;
    held.setBusy(true);
    for (const DeferredInput& input : c.held) held.hold(input);
    std::vector<DeferredInput> out;
    const HeldInput::ReleaseCheck check = held.releaseIfOverdue(c.now, c.job, c.injectionFree, out);
    EXPECT_EQ(check.release, c.release);
    EXPECT_EQ(check.next, c.next);
    EXPECT_EQ(out.size(), c.release ? c.held.size() : 0U);
    EXPECT_EQ(held.releasing(), c.release);
  }
}

}  // namespace
}  // namespace engine
}  // namespace tavo
