#include "engine/undo_state.h"

#include <gtest/gtest.h>

#include "manual_clock.h"

namespace tavo {
namespace {

using std::chrono::milliseconds;

class UndoStateTest : public ::testing::Test {
 protected:
  testing::ManualClock clock;
  undoState undo{clock.fn()};

  void saveGhbdtn() { undo.SaveForApp("ghbdtn", " ", "привет ", "notepad"); }
};

TEST_F(UndoStateTest, EmptyMemoryHasNothingToUndo) {
  const undoSnapshot s = undo.PeekWithApp();
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.original, "");
  EXPECT_EQ(s.replaced, "");
  EXPECT_EQ(s.app, "");
}

TEST_F(UndoStateTest, PeekReturnsTheCorrectionWithoutConsumingIt) {
  saveGhbdtn();
  for (int i = 0; i < 2; ++i) {
    const undoSnapshot s = undo.PeekWithApp();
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
    saveGhbdtn();
    clock.advance(age);
    EXPECT_EQ(undo.PeekWithApp().ok, valid) << age.count() << " ms";
    clock.advance(-age);
  }
}

TEST_F(UndoStateTest, ATypedCharacterMakesItUndoable) {
  saveGhbdtn();
  undo.ClearOriginal();
  EXPECT_FALSE(undo.PeekWithApp().ok);
}

TEST_F(UndoStateTest, ConsumeForgetsOnlyOnAFullMatch) {
  saveGhbdtn();
  undo.ConsumeIfMatches("ghbdtn", "привет ", "winword");
  undo.ConsumeIfMatches("ghbdtn", "привет", "notepad");
  undo.ConsumeIfMatches("GHBDTN", "привет ", "notepad");
  EXPECT_TRUE(undo.PeekWithApp().ok);
  undo.ConsumeIfMatches("ghbdtn", "привет ", "notepad");
  EXPECT_FALSE(undo.PeekWithApp().ok);
}

TEST_F(UndoStateTest, ResetForgetsAndANewSaveReplaces) {
  saveGhbdtn();
  undo.Reset();
  EXPECT_FALSE(undo.PeekWithApp().ok);

  saveGhbdtn();
  clock.advance(milliseconds(4000));
  undo.SaveForApp("руддщ", "", "hello!", "code");  // a newer correction restarts the time
  clock.advance(milliseconds(4000));
  const undoSnapshot s = undo.PeekWithApp();
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.original, "руддщ");
  EXPECT_EQ(s.tail, "");
  EXPECT_EQ(s.app, "code");
}

}  // namespace
}  // namespace tavo
