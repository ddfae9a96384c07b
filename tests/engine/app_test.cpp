/*
 * Types into a simulated editor wired to the App and compares the text that ends up there. A
 * wrongly typed word becomes a replacement job that a worker performs, so a test calls settle()
 * before reading the result. Holding injectMu() stops that worker at its first step, which opens
 * the window for keys, clicks, window changes or a stop during a correction. One fixture runs the
 * engine alone; the other adds an exception store and a rollback tracker to check what is learned
 * from undone corrections.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/metrics.h"
#include "engine/app.h"
#include "engine/injection.h"
#include "learn/exceptions.h"
#include "learn/rollback.h"
#include "simulated_editor.h"

namespace tavo {

// Reaches the queue directly, for the cases typing alone cannot produce.
class AppTestAccess {
 public:
  // Returns whether the queue accepted the job, so a caller can count refusals.
  static bool enqueue(App& app, replacementJob job) {
    return app.enqueueReplacement(std::move(job));
  }
};

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::keyCodeFor;
using ::testing::Pair;
using testing::SimulatedEditor;

// Collects log lines for as long as it lives. The sink and the verbose flag are global, so two of
// these must not overlap: the later one takes over the sink, and the first to be destroyed clears
// it.
class LogCapture {
 public:
  LogCapture() {
    logging::setVerbose(true);
    // The lambda keeps a pointer to this object, so the destructor has to remove the sink before
    // lines_ and mu_ go away.
    logging::setSink([this](std::string_view line) {
      std::lock_guard lock(mu_);
      lines_.emplace_back(line);
    });
  }
  ~LogCapture() {
    logging::setSink({});
    logging::setVerbose(false);
  }
  bool contains(std::string_view text) const {
    std::lock_guard lock(mu_);
    // Matches within one logged line; text spread over two lines is not found.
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
  void SetUp() override { ed.start(); }
  SimulatedEditor ed;
};

TEST_F(EngineTest, CorrectsAWordTypedInTheWrongLayout) {
  // The counter outlives a single test, so the check is on the difference and not on an absolute
  // value.
  const std::uint64_t before = logging::metricConversions.load();
  ed.typeText("ghbdtn ");
  ed.settle();
  EXPECT_EQ(ed.text(), "привет ");
  EXPECT_EQ(logging::metricConversions.load(), before + 1);

  ed.typeText("руддщ ");
  ed.settle();
  EXPECT_EQ(ed.text(), "привет hello ");
}

TEST_F(EngineTest, WordEndingsAreTypedOnceInTheRightPlace) {
  // The rows mix words to correct with words to leave alone. A typed comma stays a comma, while
  // "^" after a corrected word comes out as one; "1.5" must not be split or converted at its dot.
  const std::pair<std::string, std::string> cases[] = {
      {"ghbdtn ", "привет "},
      {"ghbdtn\n", "привет\n"},
      {"ghbdtn!", "привет!"},
      {"ghbdtn? ", "привет? "},
      {"ghbdtn, ", "привет, "},
      {"ghbdtn^ ", "привет, "},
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
    ed.clear();
    ed.typeText(typed);
    ed.settle();
    EXPECT_EQ(ed.text(), shown);
  }
  EXPECT_EQ(ed.overErased(), 0);
}

TEST_F(EngineTest, EnterAfterACorrectedWordIsRetypedOnceAsTheSameKey) {
  ed.typeText("ghbdtn");
  ed.press(keycode::kKeypadEnter, keychar::kReturn, kMaskShift);
  ed.settle();
  EXPECT_EQ(ed.text(), "привет\n");
  // The text would show the same newline for either Enter key, so the key code and the Shift mask
  // are checked separately.
  EXPECT_THAT(ed.sentEnters(), ElementsAre(Pair(keycode::kKeypadEnter, kMaskShift)));

  // A word left alone: the Enter reaches the editor by itself.
  ed.typeText("hello");
  ed.press(keycode::kReturn, keychar::kReturn, kMaskShift);
  ed.settle();
  EXPECT_EQ(ed.text(), "привет\nhello\n");
  // Still one entry: the second Enter was not sent again by the engine.
  EXPECT_EQ(ed.sentEnters().size(), 1U);
}

TEST_F(EngineTest, UndoPutsTheTypedWordBack) {
  ed.typeText("ghbdtn ");
  ed.settle();
  ed.ctrl(U'z');
  ed.settle();
  EXPECT_EQ(ed.text(), "ghbdtn ");
  ed.typeText("x");  // the undo memory was consumed: a second Ctrl+Z goes to the editor
  EXPECT_FALSE(ed.app->onKeyEvent(keycode::kZ, U'z', kMaskCtrl));
}

TEST_F(EngineTest, UndoIsRefusedOnceAnythingWasTypedOrErased) {
  ed.typeText("ghbdtn ");
  ed.settle();
  ed.typeText("x");
  // Called directly, not through the editor, to see the return value: false leaves the key to the
  // application, true swallows it.
  EXPECT_FALSE(ed.app->onKeyEvent(keycode::kZ, U'z', kMaskCtrl));

  ed.clear();
  ed.typeText("ghbdtn ");
  ed.settle();
  ed.backspace();  // the undo would erase one code point more than is there
  EXPECT_FALSE(ed.app->onKeyEvent(keycode::kZ, U'z', kMaskCtrl));
  // The correction left seven code points, "привет" and a space; after the Backspace only six
  // remain.
  EXPECT_EQ(ed.text(), "привет");
}

TEST_F(EngineTest, UndoInAnotherApplicationPasses) {
  LogCapture log;
  ed.typeText("ghbdtn ");
  ed.settle();
  ed.setFrontmost("winword");
  EXPECT_FALSE(ed.app->onKeyEvent(keycode::kZ, U'z', kMaskCtrl));
  // The false result alone would not tell which check refused the undo.
  EXPECT_TRUE(log.contains("Cmd+Z ignored: conversion app changed"));
}

TEST_F(EngineTest, DoubleShiftConvertsTheWordBeingTyped) {
  ed.typeText("ghbdtn");
  ed.shiftTap();
  ed.shiftTap();
  ed.settle();
  EXPECT_EQ(ed.text(), "привет");
  ed.typeText(" ");
  ed.settle();
  EXPECT_EQ(ed.text(), "привет ");

  ed.typeText("ghbdtn");
  ed.shiftTap();
  ed.shiftTap();
  ed.settle();
  ed.shiftTap();
  ed.shiftTap();
  ed.settle();
  EXPECT_EQ(ed.text(), "привет привет");  // the second conversion found an empty word

  ed.clear();
  ed.typeText("3.14");
  ed.shiftTap();
  ed.shiftTap();
  ed.settle();
  EXPECT_EQ(ed.text(), "3.14");
}

TEST_F(EngineTest, PausedPassesEverythingAndLeavesTheWordAlone) {
  ed.trayOn = false;
  ed.typeText("ghbdtn ");
  ed.settle();
  EXPECT_EQ(ed.text(), "ghbdtn ");

  ed.clear();
  ed.trayOn = true;
  // The word is split around the pause. Only if "ghb" survives the pause does "dtn " complete
  // "ghbdtn" and give "привет "; had the arrow key counted, the two halves would stay as typed.
  ed.typeText("ghb");
  ed.trayOn = false;
  ed.press(keycode::kLeftArrow, 0xF77B);  // not even a context-ending key counts
  ed.trayOn = true;
  ed.typeText("dtn ");
  ed.settle();
  EXPECT_EQ(ed.text(), "привет ");
}

TEST_F(EngineTest, ContextEndingKeysDropTheWord) {
  const std::pair<KeyCode, KeyChar> keys[] = {
      {keycode::kLeftArrow, 0xF77B}, {keycode::kHome, 0xF773},          {keycode::kTab, 9},
      {keycode::kEscape, 27},        {keycode::kForwardDelete, 0xF775}, {96, 0xF760},
  };
  for (const auto& [k, c] : keys) {
    ed.clear();
    ed.typeText("ghbd");
    // Each key must raise the generation, which is read again after "ghbd" because typing and
    // earlier rounds may have moved it.
    const std::uint64_t gen = ed.app->contextGeneration();
    ed.press(k, c);
    EXPECT_GT(ed.app->contextGeneration(), gen);
    ed.typeText("tn ");
    ed.settle();
    // The halves "ghbd" and "tn" are judged apart, so neither is corrected. The expected text also
    // shows that the simulated editor inserts nothing for these keys.
    EXPECT_EQ(ed.text(), "ghbdtn ") << k;
  }
}

TEST_F(EngineTest, ShortcutsInvalidateButAltGrCharactersJoinTheWord) {
  ed.typeText("ghbd");
  ed.press(8, U'c', kMaskCtrl);  // Ctrl+C
  ed.typeText("tn ");
  ed.settle();
  EXPECT_EQ(ed.text(), "ghbdtn ");

  ed.clear();
  ed.typeText("ghbd");
  // A character arriving with only the Alt mask counts as typed text, so "ghbd", "t" and "n" form
  // one word.
  ed.press(0x1000, U't', kMaskAlt);
  ed.typeText("n ");
  ed.settle();
  EXPECT_EQ(ed.text(), "привет ");
}

TEST_F(EngineTest, BackspaceEditsTheWordAndCtrlBackspaceDropsIt) {
  ed.typeText("ghbdtnn");
  ed.backspace();
  ed.typeText(" ");
  ed.settle();
  EXPECT_EQ(ed.text(), "привет ");

  ed.clear();
  ed.typeText("ghbdtn");
  // The editor erases the whole word here, so the engine must forget it too; otherwise the next
  // word would be taken as "ghbdtnghbdtn".
  ed.press(keycode::kBackspace, keychar::kDelete, kMaskAlt);
  ed.typeText("ghbdtn ");
  ed.settle();
  EXPECT_EQ(ed.text(), "привет ");  // a new word, not one glued to the erased one
}

// The boundary key was withheld from the editor when the job was queued. A job that gives up the
// replacement must therefore still type it, or the user's space or Enter would be lost. The lock's
// scope has to close before settle(), since the worker cannot move while it is held.
TEST_F(EngineTest, ContextDiscardedBeforeTheJobRunsRetypesOnlyTheBoundary) {
  {
    std::lock_guard hold(injectMu());  // the worker waits at its first step
    ed.typeText("ghbdtn ");
    ed.app->invalidateContext();  // what the hook does for a click it cannot capture
  }
  ed.settle();
  EXPECT_EQ(ed.text(), "ghbdtn ");

  ed.clear();
  {
    std::lock_guard hold(injectMu());
    ed.typeText("ghbdtn\n");
    ed.app->invalidateContext();
  }
  ed.settle();
  EXPECT_EQ(ed.text(), "ghbdtn\n");
}

TEST_F(EngineTest, ApplicationChangedBeforeTheJobRunsTypesNothing) {
  {
    std::lock_guard hold(injectMu());
    ed.typeText("ghbdtn ");
    ed.setFrontmost("winword");
  }
  ed.settle();
  // The withheld space is missing on purpose: typing it now would put it into the other
  // application.
  EXPECT_EQ(ed.text(), "ghbdtn");
}

TEST_F(EngineTest, ReplaceThatSentNothingRetypesTheBoundary) {
  ed.replaceOverride = [](std::int64_t, std::string_view) {
    // Wrapped, so the engine has to recognise this error beneath added context. It means nothing
    // was erased or typed, which makes retyping the boundary correct.
    return errReplaceNotStarted().wrap("send");
  };
  ed.typeText("ghbdtn ");
  ed.settle();
  EXPECT_EQ(ed.text(), "ghbdtn ");

  ed.clear();
  ed.replaceOverride = [](std::int64_t, std::string_view) { return Error("partial batch"); };
  ed.typeText("ghbdtn ");
  ed.settle();
  EXPECT_EQ(ed.text(), "ghbdtn");  // failed part-way: nothing retyped, nothing remembered
  EXPECT_FALSE(ed.undo.PeekWithApp().ok);
}

TEST_F(EngineTest, KeysTypedDuringACorrectionFollowIt) {
  {
    std::lock_guard hold(injectMu());
    // The space after "ghbdtn" queues the job; "a b" is held back and delivered once the
    // correction is done.
    ed.typeText("ghbdtn a b");
  }
  ed.settle();
  EXPECT_EQ(ed.text(), "привет a b");

  ed.clear();
  {
    std::lock_guard hold(injectMu());
    ed.typeText("ghbdtn vbh ok");  // the second wrong word becomes a second job
  }
  ed.settle();
  EXPECT_EQ(ed.text(), "привет мир ok");
}

TEST_F(EngineTest, AClickDuringACorrectionIsReplayedAndEndsInterpretation) {
  {
    std::lock_guard hold(injectMu());
    ed.typeText("ghbdtn ");
    EXPECT_TRUE(ed.click());
    // Without the click "vbh " would become "мир ", so its staying as typed shows that
    // interpretation ended there.
    ed.typeText("vbh ");  // after the click: delivered as typed
  }
  ed.settle();
  EXPECT_EQ(ed.text(), "привет vbh ");
  EXPECT_THAT(ed.replayedMouse(), ElementsAre("post 1 1", "release 1"));

  // Outside a correction a click passes and discards the context.
  ed.typeText("ghbd");
  EXPECT_FALSE(ed.click());
  ed.typeText("tn ");
  ed.settle();
  EXPECT_EQ(ed.text(), "привет vbh ghbdtn ");
}

TEST_F(EngineTest, ShiftDuringACorrectionReachesTheSystemAndTheEngine) {
  {
    std::lock_guard hold(injectMu());
    ed.typeText("ghbdtn ");
    EXPECT_FALSE(ed.app->onKeyEvent(keycode::kShift, 0, kMaskShift));  // passes at once
    ed.app->onKeyEvent(keycode::kShift, 0, 0);
    // No boundary follows "vbh", so only the double Shift can turn it into "мир".
    ed.typeText("vbh");
    ed.shiftTap();
    ed.shiftTap();  // a double Shift made while busy is still recognised
  }
  ed.settle();
  EXPECT_EQ(ed.text(), "привет мир");
}

TEST_F(EngineTest, KeyUpOfAHeldBackKeyIsSwallowedOnce) {
  // Held for the whole body, so the correction stays pending throughout. The guard is released
  // before the fixture is destroyed, which lets the worker finish.
  std::lock_guard hold(injectMu());
  ed.typeText("ghbdtn ");
  EXPECT_TRUE(ed.app->onKeyEvent(keyCodeFor(U'a'), U'a', 0));
  EXPECT_TRUE(ed.app->onKeyUp(keyCodeFor(U'a')));
  EXPECT_FALSE(ed.app->onKeyUp(keyCodeFor(U'a')));
  // The key-down of "b" was never held back, so its key-up passes.
  EXPECT_FALSE(ed.app->onKeyUp(keyCodeFor(U'b')));
}

TEST_F(EngineTest, QueueRefusesAFullQueueAndAStoppedWorker) {
  LogCapture log;
  const std::uint64_t drops = logging::metricQueueDrops.load();
  {
    std::lock_guard hold(injectMu());
    replacementJob job;
    job.deleteChars = 0;
    job.text = "x";
    job.app = "notepad";
    // The worker may already hold the first job; nine more cannot all fit.
    int accepted = 0;
    for (int i = 0; i < 10; ++i) accepted += AppTestAccess::enqueue(*ed.app, job) ? 1 : 0;
    // Eight are accepted if the worker has not yet taken a job off the queue, nine if it has; at
    // least one of the ten is refused either way.
    EXPECT_GE(accepted, 8);
    EXPECT_LE(accepted, 9);
    EXPECT_TRUE(log.contains("skip_reason: queue-full"));
  }
  ed.settle();
  ed.app->StopWorker(App::kStopTimeout);
  EXPECT_FALSE(AppTestAccess::enqueue(*ed.app, replacementJob{}));
  EXPECT_TRUE(log.contains("skip_reason: worker-stopped"));
  // At least one drop from the full queue and one from the stopped worker.
  EXPECT_GE(logging::metricQueueDrops.load(), drops + 2);
  // With the worker stopped, a wrong word passes as typed.
  ed.typeText("ghbdtn ");
  // Compares only the last seven bytes, because the jobs accepted earlier may have left their own
  // text in front.
  EXPECT_EQ(ed.text().substr(ed.text().size() - 7), "ghbdtn ");
}

TEST_F(EngineTest, StopWorkerGivesUpOnAStuckWorkerAfterItsTimeOut) {
  LogCapture log;
  // A unique_lock, so the test can free the worker midway and then see the last StopWorker call
  // wait for it to finish.
  std::unique_lock hold(injectMu());
  ed.typeText("ghbdtn ");
  ed.app->StopWorker(std::chrono::milliseconds(50));
  EXPECT_TRUE(log.contains("replacement worker stop timed out"));
  ed.app->StopWorker(std::chrono::milliseconds(10));  // a second call only waits again
  hold.unlock();
  ed.app->StopWorker(App::kStopTimeout);
  EXPECT_EQ(ed.text(), "привет ");  // jobs still queued when stopping are performed
}

// Members are destroyed in reverse order, so the editor goes before the tracker and the tracker
// before the store it points to.
class EngineLearningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() /
             ("tavo-engine-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    // The folder is named after the fixture's address, which a later run can get again, so
    // leftovers are removed first.
    std::filesystem::remove_all(folder);
    ExceptionStore::Options options;
    options.folder = folder;
    auto opened = ExceptionStore::Open(options);
    ASSERT_FALSE(opened.failed()) << opened.error.text();
    store = std::move(opened.value);
    tracker = std::make_unique<RollbackTracker>(store.get());
    ed.start(store.get(), tracker.get());
  }
  void TearDown() override {
    // The app was given raw pointers to the store and the tracker, so it goes first. The store is
    // closed before its folder is deleted.
    ed.app.reset();
    store->Close();
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder;
  std::unique_ptr<ExceptionStore> store;
  std::unique_ptr<RollbackTracker> tracker;
  SimulatedEditor ed;
};

TEST_F(EngineLearningTest, UndoLearnsTheWordForThatApplication) {
  LogCapture log;
  ed.typeText("ghbdtn ");
  ed.settle();
  ed.ctrl(U'z');
  ed.settle();
  EXPECT_TRUE(log.contains("Learned exception (Cmd+Z): \"ghbdtn\" in \"notepad\""));
  ed.typeText("ghbdtn ");
  ed.settle();
  EXPECT_EQ(ed.text(), "ghbdtn ghbdtn ");
  EXPECT_TRUE(log.contains("Exception skip: \"ghbdtn\" in \"notepad\""));

  ed.setFrontmost("winword");  // learned for notepad only
  ed.app->invalidateContext();
  ed.typeText("ghbdtn ");
  ed.settle();
  // The simulated editor keeps one text across applications, so the earlier words are still in
  // front.
  EXPECT_EQ(ed.text(), "ghbdtn ghbdtn привет ");
}

TEST_F(EngineLearningTest, EnterWithNoWordPendingStopsWatchingTheCorrection) {
  ed.typeText("ghbdtn ");
  ed.settle();
  ASSERT_EQ(tracker->Phase(), rollbackErasing);
  ed.typeText("\n");
  EXPECT_EQ(tracker->Phase(), rollbackIdle);
}

TEST_F(EngineLearningTest, ErasingAndRetypingTwiceLearnsTheWord) {
  LogCapture log;
  for (int round = 0; round < 2; ++round) {
    ed.typeText("ghbdtn ");
    ed.settle();
    // In the second round this also shows that one rollback is not enough: the word was corrected
    // again.
    EXPECT_EQ(tracker->Phase(), rollbackErasing);
    // Seven: the six letters of "привет" and the space.
    for (int i = 0; i < 7; ++i) ed.backspace();
    ed.typeText("ghbdtn");
    // Drops the pending word so that the following space does not correct it again; the tracker
    // must still see the retyped word as a rollback.
    ed.app->invalidateContext();
    ed.typeText(" ");
  }
  EXPECT_TRUE(log.contains("Rollback candidate (retype): \"ghbdtn\" in \"notepad\""));
  EXPECT_TRUE(log.contains("Learned exception (retype): \"ghbdtn\" in \"notepad\""));
  EXPECT_TRUE(store->IsException("notepad", "ghbdtn"));
}

}  // namespace
}  // namespace tavo
