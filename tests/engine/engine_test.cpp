#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "base/metrics.h"
#include "engine/engine.h"
#include "engine/injection.h"
#include "learn/exceptions.h"
#include "learn/rollback.h"
#include "simulated_editor.h"
#include "tests/engine/fake_platform.h"
#include "tests/engine/scratch_exception_store.h"

namespace tavo {

inline namespace engine {

// Reaches the queue directly, for the cases typing alone cannot produce.
class EngineTestAccess {
 public:
  static bool enqueue(Engine& engine, ReplacementJob job) { return engine.enqueue(std::move(job)); }
  // The bytes of the room the held-back input is kept in, past its end too.
  static std::string heldRoom(Engine& engine) {
    std::lock_guard held(engine.heldMu_);
    const std::vector<DeferredInput>& room = engine.held_.room();
    const auto* bytes = reinterpret_cast<const char*>(room.data());
    return std::string(bytes, room.capacity() * sizeof(DeferredInput));
  }
};

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::keyCodeFor;
using ::testing::Pair;
using testing::ScratchExceptionStore;
using testing::SimulatedEditor;

class LogCapture {
 public:
  explicit LogCapture(bool verbose = true) {
    logging::setVerbose(verbose);
    logging::setSink([this](std::string_view line) {
      std::lock_guard lock(mu_);
      lines_.emplace_back(line);
    });
  }
  ~LogCapture() {
    logging::setSink({});
    logging::setVerbose(false);
  }
  // Lines of the worker and the hook thread wait in the log's queue.
  bool contains(std::string_view text) const {
    logging::writeQueuedLines();
    std::lock_guard lock(mu_);
    for (const auto& l : lines_) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { ed_.start(); }
  SimulatedEditor ed_;
};

TEST_F(EngineTest, CorrectsWordTypedInTheWrongLayout) {
  const std::uint64_t before = logging::metricConversions.load();
  ed_.typeText("ghbdtn ");
  ed_.settle();
  EXPECT_EQ(ed_.text(), "привет ");
  EXPECT_EQ(logging::metricConversions.load(), before + 1);

  ed_.typeText("руддщ ");
  ed_.settle();
  EXPECT_EQ(ed_.text(), "привет hello ");
}

TEST_F(EngineTest, WordEndingsAreTypedOnceInTheRightPlace) {
  const std::pair<std::string, std::string> cases[] = {
      {"ghbdtn ", "привет "},
      {"ghbdtn\n", "привет\n"},
      {"ghbdtn!", "привет!"},
      // Punctuation comes by its keys on the Russian layout of Windows: the
      // question mark's key types its comma, Shift+6 its colon.
      {"ghbdtn? ", "привет, "},
      {"ghbdtn, ", "привет, "},
      {"ghbdtn^ ", "привет: "},
      {"ghbdtn/ ", "привет. "},
      {"hello ", "hello "},
      {"ntrcn ", "текст "},
      {"ok ", "ok "},
      {"1.5 ", "1.5 "},
      {"ltkf ", "дела "},
      {"vbh\n", "мир\n"},
      {"ghbdtn vbh ", "привет мир "},
  };
  for (const auto& [typed, shown] : cases) {
    SCOPED_TRACE(typed);
    ed_.clear();
    ed_.typeText(typed);
    ed_.settle();
    EXPECT_EQ(ed_.text(), shown);
  }
  EXPECT_EQ(ed_.overErased(), 0);
}

TEST_F(EngineTest, EnterAfterCorrectedWordIsRetypedOnceAsTheSameKey) {
  ed_.typeText("ghbdtn");
  ed_.press(keycode::kKeypadEnter, keychar::kReturn, kMaskShift);
  ed_.settle();
  EXPECT_EQ(ed_.text(), "привет\n");
  EXPECT_THAT(ed_.sentEnters(), ElementsAre(Pair(keycode::kKeypadEnter, kMaskShift)));

  // A word left alone: the Enter reaches the editor by itself.
  ed_.typeText("hello");
  ed_.press(keycode::kReturn, keychar::kReturn, kMaskShift);
  ed_.settle();
  EXPECT_EQ(ed_.text(), "привет\nhello\n");
  EXPECT_EQ(ed_.sentEnters().size(), 1U);
}

TEST_F(EngineTest, UndoPutsTheTypedWordBack) {
  ed_.typeText("ghbdtn ");
  ed_.settle();
  ed_.ctrl(U'z');
  ed_.settle();
  EXPECT_EQ(ed_.text(), "ghbdtn ");
  ed_.typeText("x");  // the undo memory was consumed: a second Ctrl+Z goes to the editor
  EXPECT_FALSE(ed_.engine->onKeyEvent(keycode::kZ, U'z', kMaskCtrl));
}

TEST_F(EngineTest, UndoIsRefusedOnceAnythingWasTypedOrErased) {
  ed_.typeText("ghbdtn ");
  ed_.settle();
  ed_.typeText("x");
  EXPECT_FALSE(ed_.engine->onKeyEvent(keycode::kZ, U'z', kMaskCtrl));

  ed_.clear();
  ed_.typeText("ghbdtn ");
  ed_.settle();
  ed_.backspace();  // the undo would erase one code point more than is there
  EXPECT_FALSE(ed_.engine->onKeyEvent(keycode::kZ, U'z', kMaskCtrl));
  EXPECT_EQ(ed_.text(), "привет");
}

TEST_F(EngineTest, UndoInAnotherApplicationPasses) {
  LogCapture log;
  ed_.typeText("ghbdtn ");
  ed_.settle();
  ed_.setFrontmost("winword");
  EXPECT_FALSE(ed_.engine->onKeyEvent(keycode::kZ, U'z', kMaskCtrl));
  EXPECT_TRUE(log.contains("Ctrl+Z ignored: conversion app changed"));
}

TEST_F(EngineTest, DoubleShiftConvertsTheWordBeingTyped) {
  ed_.typeText("ghbdtn");
  ed_.shiftTap();
  ed_.shiftTap();
  ed_.settle();
  EXPECT_EQ(ed_.text(), "привет");
  ed_.typeText(" ");
  ed_.settle();
  EXPECT_EQ(ed_.text(), "привет ");

  ed_.typeText("ghbdtn");
  ed_.shiftTap();
  ed_.shiftTap();
  ed_.settle();
  ed_.shiftTap();
  ed_.shiftTap();
  ed_.settle();
  EXPECT_EQ(ed_.text(), "привет привет");  // the second conversion found an empty word

  ed_.clear();
  ed_.typeText("3.14");
  ed_.shiftTap();
  ed_.shiftTap();
  ed_.settle();
  EXPECT_EQ(ed_.text(), "3.14");
}

TEST_F(EngineTest, PausedPassesEverything) {
  ed_.trayOn = false;
  ed_.typeText("ghbdtn ");
  ed_.settle();
  EXPECT_EQ(ed_.text(), "ghbdtn ");
}

// Keys that pass while correction is paused change the text unseen, so
// after resuming nothing from before the pause may be corrected or undone:
// the correction would erase what was typed in the meantime.
TEST_F(EngineTest, AfterPauseNothingTypedBeforeItIsCorrectedOrUndone) {
  struct Case {
    const char* name;
    std::function<void()> beforePause;
    std::function<void()> whilePaused;
    std::function<void()> afterResume;
    std::string shown;
  };
  const Case cases[] = {
      {"a letter in the middle of a word", [&] { ed_.typeText("ghb"); }, [&] { ed_.typeText("x"); },
       [&] { ed_.typeText("dtn "); }, "ghbxdtn "},
      {"the caret moved", [&] { ed_.typeText("ghb"); },
       [&] { ed_.press(keycode::kLeftArrow, 0xF702); }, [&] { ed_.typeText("dtn "); }, "ghbdtn "},
      {"the word erased and another typed", [&] { ed_.typeText("r"); },
       [&] {
         ed_.press(keycode::kBackspace, keychar::kDelete, kMaskCtrl);
         ed_.typeText("b");
       },
       [&] { ed_.typeText(" "); }, "b "},
      {"undo of an earlier correction", [&] { ed_.typeText("ghbdtn "); },
       [&] { ed_.typeText("x"); }, [&] { ed_.ctrl(U'z'); }, "привет x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ed_.clear();
    c.beforePause();
    ed_.settle();
    ed_.trayOn = false;
    c.whilePaused();
    ed_.trayOn = true;
    c.afterResume();
    ed_.settle();
    EXPECT_EQ(ed_.text(), c.shown);
  }
}

// Every way of asking for a conversion, typed into a password field: the
// keys reach the field as typed and nothing about them is logged, even
// verbosely.
TEST_F(EngineTest, PasswordFieldIsNeverConvertedNorLogged) {
  struct Case {
    const char* name;
    std::function<void()> type;
    std::string shown;
  };
  const Case cases[] = {
      {"space", [&] { ed_.typeText("ghbdtn "); }, "ghbdtn "},
      {"enter", [&] { ed_.typeText("ghbdtn\n"); }, "ghbdtn\n"},
      {"double shift",
       [&] {
         ed_.typeText("ghbdtn");
         ed_.shiftTap();
         ed_.shiftTap();
       },
       "ghbdtn"},
      {"undo after space",
       [&] {
         ed_.typeText("ghbdtn ");
         ed_.ctrl(U'z');
       },
       "ghbdtn "},
  };
  LogCapture log;
  const std::uint64_t conversions = logging::metricConversions.load();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ed_.clear();
    ed_.secretField = true;
    c.type();
    ed_.settle();
    EXPECT_EQ(ed_.text(), c.shown);
  }
  // Ctrl+Shift+X reaches the field instead of converting a selection.
  EXPECT_FALSE(ed_.engine->onKeyEvent(keyCodeFor(U'x'), U'x', kMaskCtrl | kMaskShift));
  EXPECT_FALSE(ed_.engine->isBusy());
  EXPECT_EQ(logging::metricConversions.load(), conversions);
  EXPECT_FALSE(log.contains("ghbdtn"));
  EXPECT_FALSE(log.contains("привет"));
  EXPECT_FALSE(log.contains("Manual convert"));

  // Out of the field, the same words are corrected again.
  ed_.secretField = false;
  ed_.clear();
  ed_.typeText("ghbdtn ");
  ed_.settle();
  EXPECT_EQ(ed_.text(), "привет ");
}

TEST_F(EngineTest, PasswordFieldDropsWhatWasTypedBeforeIt) {
  // The focus reached the field before the platform knew: the start of the
  // word went into the buffer, and is dropped at the first key known to be
  // in the field.
  ed_.typeText("ghb");
  ed_.secretField = true;
  ed_.typeText("dtn ");
  ed_.settle();
  EXPECT_EQ(ed_.text(), "ghbdtn ");

  // A correction just made elsewhere can no longer be undone from inside.
  ed_.secretField = false;
  ed_.clear();
  ed_.typeText("ghbdtn ");
  ed_.settle();
  ASSERT_TRUE(ed_.undo.peekWithApp().ok);
  ed_.secretField = true;
  ed_.press(keycode::kShift, 0, kMaskShift);
  EXPECT_FALSE(ed_.undo.peekWithApp().ok);
  ed_.press(keycode::kShift, 0, 0);
  ed_.secretField = false;
  EXPECT_FALSE(ed_.engine->onKeyEvent(keycode::kZ, U'z', kMaskCtrl));
}

TEST_F(EngineTest, ContextEndingKeysDropTheWord) {
  const std::pair<KeyCode, KeyChar> keys[] = {
      {keycode::kLeftArrow, 0xF77B}, {keycode::kHome, 0xF773},          {keycode::kTab, 9},
      {keycode::kEscape, 27},        {keycode::kForwardDelete, 0xF775}, {96, 0xF760},
  };
  for (const auto& [k, c] : keys) {
    ed_.clear();
    ed_.typeText("ghbd");
    const std::uint64_t gen = ed_.engine->contextGeneration();
    ed_.press(k, c);
    EXPECT_GT(ed_.engine->contextGeneration(), gen);
    ed_.typeText("tn ");
    ed_.settle();
    EXPECT_EQ(ed_.text(), "ghbdtn ") << k;
  }
}

TEST_F(EngineTest, ShortcutsInvalidateButAltGrCharactersJoinTheWord) {
  ed_.typeText("ghbd");
  ed_.press(8, U'c', kMaskCtrl);  // Ctrl+C
  ed_.typeText("tn ");
  ed_.settle();
  EXPECT_EQ(ed_.text(), "ghbdtn ");

  ed_.clear();
  ed_.typeText("ghbd");
  ed_.press(0x1000, U't', kMaskAlt);
  ed_.typeText("n ");
  ed_.settle();
  EXPECT_EQ(ed_.text(), "привет ");
}

TEST_F(EngineTest, BackspaceEditsTheWordAndCtrlBackspaceDropsIt) {
  ed_.typeText("ghbdtnn");
  ed_.backspace();
  ed_.typeText(" ");
  ed_.settle();
  EXPECT_EQ(ed_.text(), "привет ");

  ed_.clear();
  ed_.typeText("ghbdtn");
  ed_.press(keycode::kBackspace, keychar::kDelete, kMaskAlt);
  ed_.typeText("ghbdtn ");
  ed_.settle();
  EXPECT_EQ(ed_.text(), "привет ");  // a new word, not one glued to the erased one
}

TEST_F(EngineTest, ContextDiscardedBeforeTheJobRunsRetypesOnlyTheBoundary) {
  {
    std::lock_guard hold(injectMu());  // the worker waits at its first step
    ed_.typeText("ghbdtn ");
    ed_.engine->invalidateContext();  // what the hook does for a click it cannot capture
  }
  ed_.settle();
  EXPECT_EQ(ed_.text(), "ghbdtn ");

  ed_.clear();
  {
    std::lock_guard hold(injectMu());
    ed_.typeText("ghbdtn\n");
    ed_.engine->invalidateContext();
  }
  ed_.settle();
  EXPECT_EQ(ed_.text(), "ghbdtn\n");
}

TEST_F(EngineTest, ContextDiscardedWhileTheWordIsJudgedMakesItsCorrectionStale) {
  // A click handled on another thread while the word is being judged waits
  // for the decision, then ends the context before the worker gets to the
  // correction: the correction is stale and only the space is typed.
  std::thread click;
  ed_.onFrontmostQuery = [&] {
    if (!click.joinable()) click = std::thread([this] { ed_.engine->invalidateContext(); });
  };
  {
    std::lock_guard hold(injectMu());  // the worker waits at its first step
    ed_.typeText("ghbdtn");
    ed_.typeText(" ");
    ed_.onFrontmostQuery = {};
    ASSERT_TRUE(click.joinable());
    click.join();
  }
  ed_.settle();
  EXPECT_EQ(ed_.text(), "ghbdtn ");
}

TEST_F(EngineTest, EnterIsDeliveredWhenTheContextGoesDuringTheReplacement) {
  ed_.beforeReplace = [this] { ed_.engine->invalidateContext(); };
  ed_.typeText("ghbdtn");
  ed_.press(keycode::kKeypadEnter, keychar::kReturn, 0);
  ed_.settle();
  EXPECT_EQ(ed_.text(), "привет\n");
  EXPECT_THAT(ed_.sentEnters(), ElementsAre(Pair(keycode::kKeypadEnter, 0)));
  EXPECT_FALSE(ed_.undo.peekWithApp().ok);  // the discarded context remembers nothing

  ed_.clear();
  ed_.beforeReplace = {};
  ed_.replaceOverride = [](std::int64_t, std::string_view) { return Error("partial batch"); };
  ed_.typeText("ghbdtn\n");
  ed_.settle();
  EXPECT_EQ(ed_.text(), "ghbdtn\n");
}

TEST_F(EngineTest, HeldBackKeysGoToTheWindowThatWasReallyInFront) {
  {
    std::lock_guard hold(injectMu());
    ed_.typeText("ghbdtn ");
    // Alt+Tab happened; the cached application learns of it only later.
    ed_.setForegroundWindow(2);
    ed_.typeText("ok");
    ed_.setFrontmost("winword");
  }
  ed_.settle();
  // The correction was for notepad and is dropped with its space; the keys
  // typed in the new window reach it.
  EXPECT_EQ(ed_.text(), "ghbdtnok");

  // Keys typed before a switch that the replay did not make are dropped.
  ed_.clear();
  ed_.setFrontmost("notepad");
  ed_.setForegroundWindow(1);
  {
    std::lock_guard hold(injectMu());
    ed_.typeText("ghbdtn ok");
    ed_.setForegroundWindow(2);
  }
  ed_.settle();
  EXPECT_EQ(ed_.text(), "привет ");
}

TEST_F(EngineTest, KeysHeldBackBehindAltTabFollowItToTheWindowItOpens) {
  {
    std::lock_guard hold(injectMu());
    ed_.typeText("ghbdtn ");
    ed_.altTab();  // held back like any key, so the switch happens at replay
    ed_.typeText("ok ");
    ed_.altTab();
    ed_.typeText("vbh ");
  }
  ed_.settle();
  EXPECT_EQ(ed_.text(), "привет ok мир ");
  EXPECT_EQ(ed_.foregroundWindow(), 1U);
}

TEST_F(EngineTest, KeysCapturedInTheWindowReplayedSwitchOpenedFollowTheNextSwitch) {
  int replaces = 0;
  ed_.beforeReplace = [&] {
    // While the second correction runs, in the window the replay switched
    // to, the user switches back and types on.
    if (++replaces != 2) return;
    ed_.altTab();
    ed_.typeText("ok");
  };
  {
    std::lock_guard hold(injectMu());
    ed_.typeText("ghbdtn ");
    ed_.altTab();
    ed_.typeText("vbh x");  // x waits behind the second correction
  }
  ed_.settle();
  EXPECT_EQ(ed_.text(), "привет мир xok");
  EXPECT_EQ(ed_.foregroundWindow(), 1U);
}

// A field judged a moment late counts as a password field for the first
// letters typed into it: the rest of that word is not judged on its own
// ("x" passed, "ghbdtn" would become "xпривет"), the next word is.
TEST_F(EngineTest, WordBegunWhileTheFieldCountedAsSecretStaysAsTyped) {
  ed_.secretField = true;
  ed_.typeText("x");
  ed_.secretField = false;
  ed_.typeText("ghbdtn ghbdtn ");
  ed_.settle();
  EXPECT_EQ(ed_.text(), "xghbdtn привет ");

  // A password typed, then a click or Tab elsewhere: the next word counts.
  for (const bool byClick : {true, false}) {
    ed_.clear();
    ed_.secretField = true;
    ed_.typeText("secret");
    if (byClick) {
      EXPECT_FALSE(ed_.click());
      ed_.secretField = false;
    } else {
      ed_.press(keycode::kTab, keychar::kTab);
      ed_.secretField = false;
    }
    ed_.typeText("ghbdtn ");
    ed_.settle();
    EXPECT_EQ(ed_.text(), "secretпривет ") << (byClick ? "click" : "Tab");
  }
}

// A held Tab or Enter may lead the focus to a password field of the same
// window, which the platform judges only after the replayed key reached it.
TEST_F(EngineTest, HeldKeysAfterKeyThatMayMoveTheFocusWaitForItsJudgement) {
  struct Case {
    const char* typed;
    bool judgedInTime;
    bool password;
    const char* shown;
  };
  // The simulated field takes Tab for a move and types nothing for it.
  const Case cases[] = {
      {"ghbdtn \tvbh ", true, false, "привет мир "},
      {"ghbdtn \tvbh ", true, true, "привет vbh "},
      // No judgement in time: the keys go out as typed.
      {"ghbdtn \tvbh ", false, false, "привет vbh "},
      {"ghbdtn \nvbh ", true, true, "привет \nvbh "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ed_.secretField = false;
    ed_.clear();
    int waits = 0;
    ed_.awaitFocusJudged = [&] {
      ++waits;
      ed_.secretField = c.password;
      return c.judgedInTime;
    };
    {
      std::lock_guard hold(injectMu());
      ed_.typeText(c.typed);
    }
    ed_.settle();
    EXPECT_EQ(ed_.text(), c.shown);
    EXPECT_EQ(waits, 1);
  }
}

TEST(EngineLayeredTest, AnEndingTypedAfterTrailingMarkIsKept) {
  SimulatedEditor ed;
  ed.start();
  ed.setCustomWords("it\n");
  const std::pair<std::string, std::string> cases[] = {
      {"ше.! ", "it.! "},
      {"ше! ", "it! "},
      {"ше. ", "it. "},
  };
  for (const auto& [typed, shown] : cases) {
    SCOPED_TRACE(typed);
    ed.clear();
    ed.typeText(typed);
    ed.settle();
    EXPECT_EQ(ed.text(), shown);
  }
}

TEST_F(EngineTest, ApplicationChangedBeforeTheJobRunsTypesNothing) {
  {
    std::lock_guard hold(injectMu());
    ed_.typeText("ghbdtn ");
    ed_.setFrontmost("winword");
  }
  ed_.settle();
  EXPECT_EQ(ed_.text(), "ghbdtn");
}

TEST_F(EngineTest, ReplaceThatSentNothingRetypesTheBoundary) {
  ed_.replaceOverride = [](std::int64_t, std::string_view) {
    return errReplaceNotStarted().wrap("send");
  };
  ed_.typeText("ghbdtn ");
  ed_.settle();
  EXPECT_EQ(ed_.text(), "ghbdtn ");

  ed_.clear();
  ed_.replaceOverride = [](std::int64_t, std::string_view) { return Error("partial batch"); };
  ed_.typeText("ghbdtn ");
  ed_.settle();
  EXPECT_EQ(ed_.text(), "ghbdtn");  // failed part-way: nothing retyped, nothing remembered
  EXPECT_FALSE(ed_.undo.peekWithApp().ok);
}

TEST_F(EngineTest, KeysTypedDuringCorrectionFollowIt) {
  {
    std::lock_guard hold(injectMu());
    ed_.typeText("ghbdtn a b");
  }
  ed_.settle();
  EXPECT_EQ(ed_.text(), "привет a b");

  ed_.clear();
  {
    std::lock_guard hold(injectMu());
    ed_.typeText("ghbdtn vbh ok");  // the second wrong word becomes a second job
  }
  ed_.settle();
  EXPECT_EQ(ed_.text(), "привет мир ok");
}

TEST_F(EngineTest, ClickDuringCorrectionIsReplayedAndEndsInterpretation) {
  {
    std::lock_guard hold(injectMu());
    ed_.typeText("ghbdtn ");
    EXPECT_TRUE(ed_.click());
    ed_.typeText("vbh ");  // after the click: delivered as typed
  }
  ed_.settle();
  EXPECT_EQ(ed_.text(), "привет vbh ");
  EXPECT_THAT(ed_.replayedMouse(), ElementsAre("post 1 1", "release 1"));

  // Outside a correction a click passes and discards the context.
  ed_.typeText("ghbd");
  EXPECT_FALSE(ed_.click());
  ed_.typeText("tn ");
  ed_.settle();
  EXPECT_EQ(ed_.text(), "привет vbh ghbdtn ");
}

// Keys held back during a correction may be a password's: once replayed,
// neither their characters nor their key codes stay in the room kept for
// the next ones.
TEST_F(EngineTest, ReplayedKeysLeaveNothingInTheRoomOfHeldInput) {
  constexpr KeyChar kMarker = 0x1F512;
  constexpr KeyCode kMarkerKey = 0x7A53;
  {
    std::lock_guard hold(injectMu());
    ed_.typeText("ghbdtn ");
    for (int i = 0; i < 3; ++i) ed_.press(kMarkerKey, kMarker);
  }
  ed_.settle();
  ASSERT_EQ(ed_.text(), "привет \U0001F512\U0001F512\U0001F512");
  const std::string room = EngineTestAccess::heldRoom(*ed_.engine);
  ASSERT_FALSE(room.empty());
  const auto bytesOf = [](const auto& value) {
    std::string bytes(sizeof value, '\0');
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
  };
  EXPECT_EQ(room.find(bytesOf(kMarker)), std::string::npos) << "a held character stayed";
  EXPECT_EQ(room.find(bytesOf(kMarkerKey)), std::string::npos) << "a held key code stayed";
}

TEST_F(EngineTest, ShiftDuringCorrectionReachesTheSystemAndTheEngine) {
  {
    std::lock_guard hold(injectMu());
    ed_.typeText("ghbdtn ");
    EXPECT_FALSE(ed_.engine->onKeyEvent(keycode::kShift, 0, kMaskShift));  // passes at once
    ed_.engine->onKeyEvent(keycode::kShift, 0, 0);
    ed_.typeText("vbh");
    ed_.shiftTap();
    ed_.shiftTap();  // a double Shift made while busy is still recognised
  }
  ed_.settle();
  EXPECT_EQ(ed_.text(), "привет мир");
}

TEST_F(EngineTest, TheReplayLogsHowMuchWasHeldBackButNotTheKeys) {
  LogCapture log;
  {
    std::lock_guard hold(injectMu());
    ed_.typeText("ghbdtn ");
    EXPECT_TRUE(ed_.click());
    ed_.typeText("qzx");
  }
  ed_.settle();
  // The worker is no longer busy once the job ends, but it writes the line
  // only after the replay; wait for it within a bound.
  const std::string_view line = "Held input replayed: 3 key(s), 1 mouse event(s)";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!log.contains(line) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(log.contains(line));
  EXPECT_EQ(ed_.text(), "привет qzx");
  EXPECT_FALSE(log.contains("qzx"));
}

TEST_F(EngineTest, KeyUpOfHeldBackKeyIsSwallowedOnce) {
  std::lock_guard hold(injectMu());
  ed_.typeText("ghbdtn ");
  EXPECT_TRUE(ed_.engine->onKeyEvent(keyCodeFor(U'a'), U'a', 0));
  EXPECT_TRUE(ed_.engine->onKeyUp(keyCodeFor(U'a')));
  EXPECT_FALSE(ed_.engine->onKeyUp(keyCodeFor(U'a')));
  EXPECT_FALSE(ed_.engine->onKeyUp(keyCodeFor(U'b')));
}

TEST_F(EngineTest, QueueRefusesFullQueueAndStoppedWorker) {
  LogCapture log;
  const std::uint64_t drops = logging::metricQueueDrops.load();
  {
    std::lock_guard hold(injectMu());
    ReplacementJob job;
    job.deleteChars = 0;
    job.text = "x";
    job.app = "notepad";
    // The worker may already hold the first job; nine more cannot all fit.
    int accepted = 0;
    for (int i = 0; i < 10; ++i) accepted += EngineTestAccess::enqueue(*ed_.engine, job) ? 1 : 0;
    EXPECT_GE(accepted, 8);
    EXPECT_LE(accepted, 9);
    EXPECT_TRUE(log.contains("skip_reason: queue-full"));
  }
  ed_.settle();
  ed_.engine->stopWorker(Engine::kStopTimeout);
  EXPECT_FALSE(EngineTestAccess::enqueue(*ed_.engine, ReplacementJob{}));
  EXPECT_TRUE(log.contains("skip_reason: worker-stopped"));
  EXPECT_GE(logging::metricQueueDrops.load(), drops + 2);
  // With the worker stopped, a wrong word passes as typed.
  ed_.typeText("ghbdtn ");
  EXPECT_EQ(ed_.text().substr(ed_.text().size() - 7), "ghbdtn ");
}

TEST_F(EngineTest, StopWorkerGivesUpOnStuckWorkerAfterItsTimeOut) {
  LogCapture log;
  std::unique_lock hold(injectMu());
  ed_.typeText("ghbdtn ");
  ed_.engine->stopWorker(std::chrono::milliseconds(50));
  EXPECT_TRUE(log.contains("replacement worker stop timed out"));
  ed_.engine->stopWorker(std::chrono::milliseconds(10));  // a second call only waits again
  hold.unlock();
  ed_.engine->stopWorker(Engine::kStopTimeout);
  EXPECT_EQ(ed_.text(), "привет ");  // jobs still queued when stopping are performed
}

class EngineLearningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(store_.open("tavo-engine-"));
    tracker_ = std::make_unique<RollbackTracker>(store_.get());
    ed_.start(store_.get(), tracker_.get());
  }
  // The engine goes before the store it learns into.
  void TearDown() override { ed_.engine.reset(); }
  ScratchExceptionStore store_;
  std::unique_ptr<RollbackTracker> tracker_;
  SimulatedEditor ed_;
};

TEST_F(EngineLearningTest, UndoLearnsTheWordForThatApplication) {
  LogCapture log;
  ed_.typeText("ghbdtn ");
  ed_.settle();
  ed_.ctrl(U'z');
  ed_.settle();
  EXPECT_TRUE(log.contains("Learned exception (Ctrl+Z): \"ghbdtn\" in \"notepad\""));
  ed_.typeText("ghbdtn ");
  ed_.settle();
  EXPECT_EQ(ed_.text(), "ghbdtn ghbdtn ");
  EXPECT_TRUE(log.contains("Exception skip: \"ghbdtn\" in \"notepad\""));

  ed_.setFrontmost("winword");  // learned for notepad only
  ed_.engine->invalidateContext();
  ed_.typeText("ghbdtn ");
  ed_.settle();
  EXPECT_EQ(ed_.text(), "ghbdtn ghbdtn привет ");
}

TEST_F(EngineLearningTest, UndoAndRetypeLearnTheWordWithoutItsPunctuation) {
  const char* const endings[] = {", ", "!"};
  for (const char* ending : endings) {
    SCOPED_TRACE(ending);
    ASSERT_FALSE(store_->clear().failed());
    ed_.clear();
    ed_.typeText(std::string("ghbdtn") + ending);
    ed_.settle();
    ed_.ctrl(U'z');
    ed_.settle();
    EXPECT_TRUE(store_->isException("notepad", "ghbdtn"));
    ed_.clear();
    ed_.typeText("ghbdtn ghbdtn, ghbdtn! ");
    ed_.settle();
    EXPECT_EQ(ed_.text(), "ghbdtn ghbdtn, ghbdtn! ");
  }

  ASSERT_FALSE(store_->clear().failed());
  for (int round = 0; round < 2; ++round) {
    ed_.clear();
    ed_.typeText("ghbdtn, ");
    ed_.settle();
    ASSERT_EQ(ed_.text(), "привет, ");
    for (int i = 0; i < 8; ++i) ed_.backspace();
    ed_.typeText("ghbdtn");
    ed_.engine->invalidateContext();
    ed_.typeText(", ");
  }
  EXPECT_TRUE(store_->isException("notepad", "ghbdtn"));
}

TEST_F(EngineLearningTest, EnterWithNoWordPendingStopsWatchingTheCorrection) {
  ed_.typeText("ghbdtn ");
  ed_.settle();
  ASSERT_EQ(tracker_->phase(), RollbackPhase::erasing);
  ed_.typeText("\n");
  EXPECT_EQ(tracker_->phase(), RollbackPhase::idle);
}

TEST_F(EngineLearningTest, NothingTypedInPasswordFieldIsLearned) {
  LogCapture log;
  // Undo right after what would have been a correction.
  ed_.secretField = true;
  ed_.typeText("ghbdtn ");
  ed_.ctrl(U'z');
  ed_.settle();
  EXPECT_EQ(ed_.text(), "ghbdtn ");

  // A correction made in an ordinary field, then the focus moves to a
  // password field (a login prompt takes it) where the replacement is
  // erased and the word retyped, twice: the tracker must not take the
  // password for a taken-back correction.
  for (int round = 0; round < 2; ++round) {
    ed_.secretField = false;
    ed_.engine->invalidateContext();
    ed_.typeText("ghbdtn ");
    ed_.settle();
    ASSERT_EQ(tracker_->phase(), RollbackPhase::erasing);
    ed_.secretField = true;
    for (int i = 0; i < 7; ++i) ed_.backspace();
    ed_.typeText("ghbdtn ");
    EXPECT_EQ(tracker_->phase(), RollbackPhase::idle);
  }
  EXPECT_EQ(tracker_->candidateCount(), 0U);
  EXPECT_FALSE(store_->isException("notepad", "ghbdtn"));
  EXPECT_FALSE(log.contains("Learned exception"));
  EXPECT_FALSE(log.contains("Rollback candidate"));
}

// With verbose logging off no typed text reaches the log: not the words
// typed, nor their corrections, nor what undo and learning handle. The same
// session logged verbosely shows that the capture sees those words.
TEST_F(EngineLearningTest, WithVerboseOffNoTypedWordReachesTheLog) {
  const auto session = [this] {
    ASSERT_FALSE(store_->clear().failed());
    ed_.clear();
    ed_.engine->invalidateContext();
    ed_.typeText("ghbdtn ");  // corrected
    ed_.settle();
    ed_.ctrl(U'z');  // taken back: learned
    ed_.settle();
    ed_.typeText("ghbdtn ");  // an exception now
    ed_.settle();
    ed_.typeText("руддщ ntrcn, ");
    ed_.settle();
    ed_.typeText("ljv\n");  // ended by Enter, which the correction retypes
    ed_.settle();
    ed_.typeText("ltkf! rfr? ");  // ended by the marks typed on digit keys
    ed_.settle();
    for (int round = 0; round < 2; ++round) {  // erased and retyped twice: learned
      ed_.typeText("vbh ");
      ed_.settle();
      for (int i = 0; i < 4; ++i) ed_.backspace();
      ed_.typeText("vbh");
      ed_.engine->invalidateContext();
      ed_.typeText(" ");
    }
    ed_.shiftTap();
    ed_.shiftTap();
    ed_.settle();
    ASSERT_TRUE(store_->isException("notepad", "ghbdtn"));
    ASSERT_TRUE(store_->isException("notepad", "vbh"));
  };
  const char* const words[] = {"ghbdtn", "привет", "руддщ", "hello", "ntrcn", "текст", "vbh",
                               "мир",    "ljv",    "дом",   "ltkf",  "дела",  "rfr",   "как"};

  {
    LogCapture verbose(true);
    session();
    EXPECT_TRUE(verbose.contains("ghbdtn"));
    EXPECT_TRUE(verbose.contains("vbh"));
    // Each way a word ends was corrected, so that its path was taken.
    EXPECT_TRUE(verbose.contains("дом"));
    EXPECT_TRUE(verbose.contains("дела"));
    EXPECT_TRUE(verbose.contains("как"));
  }
  LogCapture quiet(false);
  session();
  store_->close();
  for (const char* word : words) EXPECT_FALSE(quiet.contains(word)) << word;
}

TEST_F(EngineLearningTest, ErasingAndRetypingTwiceLearnsTheWord) {
  LogCapture log;
  for (int round = 0; round < 2; ++round) {
    ed_.typeText("ghbdtn ");
    ed_.settle();
    EXPECT_EQ(tracker_->phase(), RollbackPhase::erasing);
    for (int i = 0; i < 7; ++i) ed_.backspace();
    ed_.typeText("ghbdtn");
    ed_.engine->invalidateContext();
    ed_.typeText(" ");
  }
  EXPECT_TRUE(log.contains("Rollback candidate (retype): \"ghbdtn\" in \"notepad\""));
  EXPECT_TRUE(log.contains("Learned exception (retype): \"ghbdtn\" in \"notepad\""));
  EXPECT_TRUE(store_->isException("notepad", "ghbdtn"));
}

// What the engine asks of the system, read back from a recording fake: a
// correction in flight holds the mouse, erases and retypes the word with
// the space it swallowed, replays the key held back meanwhile, and lets the
// mouse go, in that order.
TEST(EngineCalls, CorrectionAsksTheSystemInOrder) {
  auto ru = detect::loadDictFromText("ru", testing::kRussianWords);
  auto en = detect::loadDictFromText("en", testing::kEnglishWords);
  ASSERT_FALSE(ru.failed() || en.failed());
  detect::Detector detector(ru.value, en.value);
  settings::Config config;
  testing::FakePlatform platform;
  const std::unique_ptr<Engine> engine =
      makeEngine(config, nullptr, detector, nullptr, platform.seams());
  const auto press = [&engine](char32_t c) {
    return engine->onKeyEvent(keyCodeFor(c), static_cast<KeyChar>(c), 0);
  };
  {
    std::lock_guard hold(injectMu());  // the worker waits at its first step
    for (const char32_t c : std::u32string_view(U"ghbdtn")) EXPECT_FALSE(press(c));
    EXPECT_TRUE(press(U' '));  // retyped by the correction
    EXPECT_TRUE(press(U'x'));  // held back
  }
  while (engine->isBusy()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  EXPECT_THAT(platform.calls(),
              ElementsAre("gate on", "replace 6 привет ",
                          "key " + std::to_string(keyCodeFor(U'x')) + " 120 0", "gate off"));
}

}  // namespace
}  // namespace engine
}  // namespace tavo
