// Conversion on demand through the engine and the simulated editor: double
// Shift on the word being typed and on the word just ended, the
// punctuation it converts with the word, and the undo shortcut, as key
// sequences with the text the editor shows after them.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "engine/injection.h"
#include "simulated_editor.h"

namespace tavo {
inline namespace engine {

namespace {

using testing::SimulatedEditor;

// One step of a sequence: text typed key by key, or one of the shortcuts.
struct Step {
  enum class Kind { type, doubleShift, undo, backspace, key };
  Kind kind = Kind::type;
  std::string text;     // Kind::type
  KeyCode keycode = 0;  // Kind::key: a key that types nothing, pressed and released
  KeyFlags flags = 0;
};

Step typed(std::string text) {
  return {Step::Kind::type, std::move(text)};
}
const Step kDoubleShift{Step::Kind::doubleShift};
const Step kUndo{Step::Kind::undo};
const Step kBackspace{Step::Kind::backspace};
Step modifier(KeyCode k, KeyFlags whileDown) {
  return {Step::Kind::key, {}, k, whileDown};
}

struct Case {
  const char* what;
  std::vector<Step> steps;
  std::string shown;
};

void play(SimulatedEditor& ed, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::Kind::type:
        ed.typeText(step.text);
        break;
      case Step::Kind::doubleShift:
        ed.shiftTap();
        ed.shiftTap();
        break;
      case Step::Kind::undo:
        ed.ctrl(U'z');
        break;
      case Step::Kind::backspace:
        ed.backspace();
        break;
      case Step::Kind::key:
        ed.press(step.keycode, 0, step.flags);
        ed.press(step.keycode, 0, 0);
        break;
    }
    ed.settle();
  }
}

template <std::size_t N>
void expectShown(SimulatedEditor& ed, const Case (&cases)[N]) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ed.clear();
    play(ed, c.steps);
    EXPECT_EQ(ed.text(), c.shown);
  }
  EXPECT_EQ(ed.overErased(), 0);
}

class ManualConversionTest : public ::testing::Test {
 protected:
  void SetUp() override { ed_.start(); }
  SimulatedEditor ed_;
};

// The words here are short Russian words typed on the English layout that
// the test's word lists do not know and that nothing corrects as typed:
// jy nen ,sk is он тут был.
TEST_F(ManualConversionTest, DoubleShiftRightAfterWordEndedConvertsThatWord) {
  const Case cases[] = {
      {"ended by a space, which stays", {typed("jy nen "), kDoubleShift}, "jy тут "},
      {"ended by a mark outside the word", {typed("nen)"), kDoubleShift}, "тут)"},
      {"ended by ! which stays in the word", {typed("nen!"), kDoubleShift}, "тут!"},
      {"pressed again: the word before too",
       {typed("jy nen "), kDoubleShift, kDoubleShift},
       "он тут "},
      {"and again at the start of the context: nothing more",
       {typed("jy nen "), kDoubleShift, kDoubleShift, kDoubleShift},
       "он тут "},
      {"a Russian word meant as English", {typed("нуы "), kDoubleShift}, "yes "},
      {"undo puts the word back", {typed("jy nen "), kDoubleShift, kUndo}, "jy nen "},
      {"undo puts the phrase back",
       {typed("jy nen "), kDoubleShift, kDoubleShift, kUndo},
       "jy nen "},
      {"then typing goes on after the separator",
       {typed("nen "), kDoubleShift, typed(",sk ")},
       "тут ,sk "},
  };
  expectShown(ed_, cases);
}

TEST_F(ManualConversionTest, KeyAfterTheWordEndedLeavesItAlone) {
  const Case cases[] = {
      {"a second space", {typed("nen  "), kDoubleShift}, "nen  "},
      {"Ctrl pressed and released",
       {typed("nen "), modifier(keycode::kCtrl, kMaskCtrl), kDoubleShift},
       "nen "},
      {"a Backspace", {typed("nen  "), kBackspace, kDoubleShift}, "nen "},
      {"Enter, which may have sent the line", {typed("nen\n"), kDoubleShift}, "nen\n"},
      // A corrected word is right already: the double Shift does not turn
      // it back, nor reach past it.
      {"after a correction", {typed("nen ghbdtn "), kDoubleShift}, "nen привет "},
      {"a number", {typed("3.14 "), kDoubleShift}, "3.14 "},
  };
  expectShown(ed_, cases);

  // A click ends the context: the word before it is gone from the engine.
  ed_.clear();
  ed_.typeText("nen ");
  ed_.click();
  ed_.shiftTap();
  ed_.shiftTap();
  ed_.settle();
  EXPECT_EQ(ed_.text(), "nen ");
}

// A double Shift made while a correction runs is held back and replayed
// after it: the word it follows is still the word just ended.
TEST_F(ManualConversionTest, DoubleShiftHeldBackBehindCorrectionConvertsTheWordBeforeIt) {
  {
    std::lock_guard hold(injectMu());
    ed_.typeText("ghbdtn nen ");
    ed_.shiftTap();
    ed_.shiftTap();
  }
  ed_.settle();
  EXPECT_EQ(ed_.text(), "привет тут ");
}

// The conversion on demand brings the punctuation keys of the word as a
// correction does, through the Windows layouts, and takes words that start
// or end with a punctuation key.
TEST_F(ManualConversionTest, PunctuationKeysComeAsCorrectionBringsThem) {
  const Case cases[] = {
      {"Shift+7 is the Russian question mark", {typed("nfr&"), kDoubleShift}, "так?"},
      {"also once the word ended", {typed("nfr& "), kDoubleShift}, "так? "},
      {"the colon key is Ж", {typed(":bpym"), kDoubleShift}, "Жизнь"},
      {"once ended too", {typed(":tyz "), kDoubleShift}, "Женя "},
      {"so are the keys of Б and Х",
       {typed("<tp {jhjij"), kDoubleShift, kDoubleShift},
       "Без Хорошо"},
      {"the quote keys around a word", {typed("@nen@"), kDoubleShift}, "\"тут\""},
      {"the slash is the Russian full stop", {typed("nen/"), kDoubleShift}, "тут."},
      {"and the comma's key on the Russian layout is the question mark's",
       {typed("цщкв,"), kDoubleShift},
       "word?"},
      {"in an extended phrase too", {typed("nfr& nen "), kDoubleShift, kDoubleShift}, "так? тут "},
  };
  expectShown(ed_, cases);
}

// Under -strict-detection the letters and the built-in digit-row symbols
// convert as before, with no Windows layout.
TEST(ManualConversionStrictTest, ConvertsByTheLayoutTablesAlone) {
  SimulatedEditor ed;
  ed.strictDetection = true;
  ed.start();
  const Case cases[] = {
      {"the word being typed", {typed("nen"), kDoubleShift}, "тут"},
      {"the word just ended", {typed("nen "), kDoubleShift}, "тут "},
  };
  expectShown(ed, cases);
}

TEST_F(ManualConversionTest, UndoIsOnlyTheBareCtrlZ) {
  const KeyFlags chords[] = {kMaskShift, kMaskAlt, kMaskWin};
  for (const KeyFlags extra : chords) {
    SCOPED_TRACE(extra);
    ed_.clear();
    ed_.typeText("ghbdtn ");
    ed_.settle();
    ed_.ctrl(U'z', extra);
    ed_.settle();
    EXPECT_EQ(ed_.text(), "привет ");
    // The chord went to the program, which may have changed the text: the
    // correction can no longer be taken back.
    ed_.ctrl(U'z');
    ed_.settle();
    EXPECT_EQ(ed_.text(), "привет ");
  }
  ed_.clear();
  ed_.typeText("ghbdtn ");
  ed_.settle();
  ed_.ctrl(U'z');
  ed_.settle();
  EXPECT_EQ(ed_.text(), "ghbdtn ");
}

}  // namespace
}  // namespace engine
}  // namespace tavo
