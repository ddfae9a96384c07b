// Slips beyond the layout, through the engine and the simulated editor: a
// word typed with Caps Lock left on, and a phrase typed on the wrong layout
// that repeated double Shifts convert word by word.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "learn/exceptions.h"
#include "simulated_editor.h"
#include "tests/engine/manual_clock.h"
#include "tests/engine/scratch_exception_store.h"

namespace tavo {
inline namespace engine {

namespace {

using testing::ManualClock;
using testing::ScratchExceptionStore;
using testing::SimulatedEditor;

class TypingSlipsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(store_.open("tavo-slips-"));
    ed_.clock = clock_.fn();
  }
  // The engine goes before the store it learns into.
  void TearDown() override { ed_.engine.reset(); }
  void start(bool strictDetection = false) {
    ed_.strictDetection = strictDetection;
    ed_.start(store_.get());
  }
  void doubleShift() {
    ed_.shiftTap();
    ed_.shiftTap();
    ed_.settle();
  }
  void undo() {
    ed_.ctrl(U'z');
    ed_.settle();
  }

  ManualClock clock_;
  ScratchExceptionStore store_;
  SimulatedEditor ed_;
};

TEST_F(TypingSlipsTest, CapsLockLeftOnIsFixedAndSwitchedOff) {
  start();
  ed_.capsLock = true;
  ed_.typeText("hELLO ");
  ed_.settle();
  EXPECT_EQ(ed_.text(), "Hello ");
  EXPECT_FALSE(ed_.capsLock.load());
  EXPECT_EQ(ed_.capsLockPresses.load(), 1);

  // Caps Lock is off now: the switch never turns it on again.
  ed_.typeText("HEllo gHBDTN ");
  ed_.settle();
  EXPECT_EQ(ed_.text(), "Hello Hello Привет ");
  EXPECT_EQ(ed_.capsLockPresses.load(), 1);
}

TEST_F(TypingSlipsTest, UndoOfCapsLockFixRestoresTheWordAndCapsLockAndLearns) {
  start();
  ed_.capsLock = true;
  ed_.typeText("hELLO ");
  ed_.settle();
  ASSERT_FALSE(ed_.capsLock.load());
  undo();
  EXPECT_EQ(ed_.text(), "hELLO ");
  // Caps Lock is on again, as the user had it: the next words come out as
  // they did before the correction.
  EXPECT_TRUE(ed_.capsLock.load());
  EXPECT_EQ(ed_.capsLockPresses.load(), 2);
  EXPECT_TRUE(store_->isException("notepad", "hELLO"));
  ed_.typeText("hELLO ");
  ed_.settle();
  EXPECT_EQ(ed_.text(), "hELLO hELLO ");
}

// The same slip typed with Shift held instead: the correction found Caps
// Lock off, so its undo leaves it off.
TEST_F(TypingSlipsTest, UndoTurnsCapsLockOnOnlyWhenTheCorrectionTurnedItOff) {
  start();
  ed_.typeText("hELLO ");
  ed_.settle();
  ASSERT_EQ(ed_.text(), "Hello ");
  undo();
  EXPECT_EQ(ed_.text(), "hELLO ");
  EXPECT_FALSE(ed_.capsLock.load());
  EXPECT_EQ(ed_.capsLockPresses.load(), 0);
}

TEST_F(TypingSlipsTest, DictionaryRulesAloneLeaveTheCase) {
  start(/*strictDetection=*/true);
  ed_.capsLock = true;
  ed_.typeText("hELLO HEllo ");
  ed_.settle();
  EXPECT_EQ(ed_.text(), "hELLO HEllo ");
  EXPECT_TRUE(ed_.capsLock.load());
}

// Words that nothing corrects as they are typed, short ones that the
// test's word lists do not know and the character models do not take for
// Russian: он тут был on the English layout.
TEST_F(TypingSlipsTest, EachDoubleShiftExtendsTheConversionByOneWord) {
  start();
  ed_.typeText("jy  nen ,sk");
  doubleShift();
  EXPECT_EQ(ed_.text(), "jy  nen был");
  doubleShift();
  EXPECT_EQ(ed_.text(), "jy  тут был");
  doubleShift();
  EXPECT_EQ(ed_.text(), "он  тут был");
  doubleShift();  // the start of the context: nothing more
  EXPECT_EQ(ed_.text(), "он  тут был");
  EXPECT_EQ(ed_.overErased(), 0);

  undo();
  EXPECT_EQ(ed_.text(), "jy  nen ,sk");
  EXPECT_FALSE(store_->isException("notepad", "jy  nen ,sk"));
  EXPECT_TRUE(store_->list().empty());
}

TEST_F(TypingSlipsTest, ExtensionStopsAtTheContextAndAtCorrection) {
  start();
  struct Case {
    const char* why;
    std::function<void()> between;  // after the first words, before the last
    const char* shown;              // after three double Shifts
  } const cases[] = {
      {"a click ends the context", [this] { ed_.click(); }, "jy nen был"},
      {"so does an arrow key", [this] { ed_.press(keycode::kLeftArrow, 0xF77B); }, "jy nen был"},
      {"Enter ends the phrase", [this] { ed_.typeText("\n"); }, "jy nen \nбыл"},
      {"a corrected word is right already", [this] { ed_.typeText("ghbdtn "); },
       "jy nen привет был"},
      {"a Backspace into the separator is followed",
       [this] {
         ed_.typeText(" ");
         ed_.backspace();
       },
       "он тут был"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ed_.clear();
    ed_.typeText("jy nen ");
    c.between();
    ed_.settle();
    ed_.typeText(",sk");
    doubleShift();
    doubleShift();
    doubleShift();
    EXPECT_EQ(ed_.text(), c.shown);
    EXPECT_EQ(ed_.overErased(), 0);
  }
}

TEST_F(TypingSlipsTest, AnythingBetweenOrTooLateStartsFreshConversion) {
  start();
  ed_.typeText("jy nen");
  doubleShift();
  ed_.typeText(" ,sk");
  doubleShift();
  doubleShift();  // the word before is the converted one: not remembered
  EXPECT_EQ(ed_.text(), "jy тут был");

  ed_.clear();
  ed_.typeText("jy ,sk");
  doubleShift();
  clock_.advance(UndoState::kValidFor + std::chrono::milliseconds(1));
  doubleShift();
  EXPECT_EQ(ed_.text(), "jy был");

  ed_.clear();
  ed_.typeText("jy ,sk");
  doubleShift();
  ed_.press(keycode::kCtrl, 0, kMaskCtrl);
  ed_.press(keycode::kCtrl, 0, 0);
  doubleShift();
  EXPECT_EQ(ed_.text(), "jy был");
}

}  // namespace
}  // namespace engine
}  // namespace tavo
