/*
 * Checks a memory that holds one correction at a time, against a clock the test moves by hand. The
 * tests save a correction for an app, then let time pass, replace it or drop it, and read the
 * outcome from the ok flag of a peek.
 */
#include "engine/undo_state.h"

#include <gtest/gtest.h>

#include "manual_clock.h"

namespace tavo {
inline namespace engine {

namespace {

using std::chrono::milliseconds;

class UndoStateTest : public ::testing::Test {
 protected:
  testing::ManualClock clock_;
  // Built from clock_, so it must stay declared after it: members are constructed in declaration
  // order.
  UndoState undo_{clock_.fn()};

  void saveGhbdtn() { undo_.saveForApp("ghbdtn", " ", "привет ", "notepad"); }
};

TEST_F(UndoStateTest, EmptyMemoryHasNothingToUndo) {
  const UndoSnapshot s = undo_.peekWithApp();
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.original, "");
  EXPECT_EQ(s.replaced, "");
  EXPECT_EQ(s.app, "");
}

TEST_F(UndoStateTest, PeekReturnsTheCorrectionWithoutConsumingIt) {
  saveGhbdtn();
  // The second round would fail if the first peek had used the correction up.
  for (int i = 0; i < 2; ++i) {
    const UndoSnapshot s = undo_.peekWithApp();
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.original, "ghbdtn");
    EXPECT_EQ(s.tail, " ");
    EXPECT_EQ(s.replaced, "привет ");
    EXPECT_EQ(s.app, "notepad");
  }
}

TEST_F(UndoStateTest, ValidForFiveSecondsInclusive) {
  const std::pair<milliseconds, bool> cases[] = {
      {milliseconds(0), true},     {milliseconds(4900), true},  {milliseconds(5000), true},
      {milliseconds(5001), false}, {milliseconds(5100), false}, {milliseconds(-3000), true},
  };
  for (const auto& [age, valid] : cases) {
    // A fresh save per case makes the age count from that save; -3000 ms is a clock that stepped
    // back.
    saveGhbdtn();
    clock_.advance(age);
    EXPECT_EQ(undo_.peekWithApp().ok, valid) << age.count() << " ms";
    clock_.advance(-age);
  }
}

TEST_F(UndoStateTest, TypedCharacterMakesItUndoable) {
  saveGhbdtn();
  undo_.clearOriginal();
  EXPECT_FALSE(undo_.peekWithApp().ok);
}

TEST_F(UndoStateTest, ConsumeForgetsOnlyOnFullMatch) {
  saveGhbdtn();
  // Each of these three calls differs from the saved correction in one argument only: the app, the
  // replacement's final space, the letter case of the original.
  undo_.consumeIfMatches("ghbdtn", "привет ", "winword");
  undo_.consumeIfMatches("ghbdtn", "привет", "notepad");
  undo_.consumeIfMatches("GHBDTN", "привет ", "notepad");
  EXPECT_TRUE(undo_.peekWithApp().ok);
  undo_.consumeIfMatches("ghbdtn", "привет ", "notepad");
  EXPECT_FALSE(undo_.peekWithApp().ok);
}

TEST_F(UndoStateTest, ResetForgetsAndNewSaveReplaces) {
  saveGhbdtn();
  undo_.reset();
  EXPECT_FALSE(undo_.peekWithApp().ok);

  saveGhbdtn();
  clock_.advance(milliseconds(4000));
  undo_.saveForApp("руддщ", "", "hello!", "code");  // a newer correction restarts the time
  clock_.advance(milliseconds(4000));
  // Now 8000 ms after the first save but 4000 ms after the second.
  const UndoSnapshot s = undo_.peekWithApp();
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.original, "руддщ");
  EXPECT_EQ(s.tail, "");
  EXPECT_EQ(s.app, "code");
}

}  // namespace
}  // namespace engine
}  // namespace tavo
