// The normal start-up with a recording platform: the order of its steps and
// log lines, its failures, and how the process ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/quit.h"
#include "tests/app/app_test_support.h"
#include "tests/app/recording_platform.h"

namespace tavo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// The recorder is a member, so a test can set its answers before start and read its journal
// afterwards.
class StartupTest : public ConfigDirTest {
 protected:
  // Without options this is a normal start. It returns to the test only because the recorder's
  // endProcess does not really end the process.
  int start(std::vector<std::string> options = {}) {
    options.insert(options.begin(), "tavo");
    const int status = app::runProgram(options, recorder_.platform(), output_.streams());
    logging::closeLogFile();
    return status;
  }

  RecordingPlatform recorder_;
  CapturedStreams output_;
};

TEST_F(StartupTest, BuildsThePartsInOrderAndEndsWhenTheLoopReturns) {
  // Becomes true only if the loop ran and the engine returned false for the key, that is, let it
  // through. A loop that was never entered leaves it false and fails the test.
  bool keyHandled = false;
  recorder_.duringLoop = [&] {
    // Everything is connected while the loop runs.
    InputSink* engine = recorder_.engine();
    // A failure here leaves only the lambda, not the test; keyHandled then stays false and is
    // reported too.
    ASSERT_NE(engine, nullptr);
    keyHandled = !engine->onKeyEvent(5, U'g', 0);  // a letter passes through
  };

  EXPECT_EQ(start(), app::kExitOk);

  EXPECT_TRUE(keyHandled);
  EXPECT_THAT(
      recorder_.journal(),
      ElementsAre("claimSingleInstance", "enginePlatform", "attachEngine",
                  "startTray(attached engine)", "startCustomDictionary", "refreshFrontmostApp",
                  "ensureKeyboardHook", "isKeyboardHookReady", "runAppLoop", "endProcess 0",
                  // Only because this endProcess returns:
                  "attachEngine(null)", "stopCustomDictionary"));
  // The loop ended without Quit: no clean-up, so no metrics line.
  EXPECT_THAT(logged(),
              ElementsAre("Tavo starting...", "Russian dict: 3 words", "English dict: 2 words",
                          "Keyboard hook started", "Tavo ready"));
  // The platform must not keep a pointer to an engine that is gone, so it is detached before
  // runProgram returns.
  EXPECT_EQ(recorder_.engine(), nullptr);
  EXPECT_TRUE(fs::exists(dir_ / "config.yaml"));
}

TEST_F(StartupTest, FailedHookIsReportedAndRetriedInTheBackground) {
  // The recorder returns this error from ensure, and ready answers false as long as it is set.
  // That is why the last log line says waiting and not ready.
  recorder_.hookError = Error("SetWindowsHookExW failed: access denied");
  EXPECT_EQ(start(), app::kExitOk);

  const std::vector<std::string> expectedSteps{
      "ensureKeyboardHook",
      "showTrayMessage Tavo не запустился | Проверьте журнал Tavo и попробуйте запустить "
      "программу снова",
      "retryKeyboardHookInBackground", "isKeyboardHookReady", "runAppLoop"};
  const std::vector<std::string> journal = recorder_.journal();
  // Compares a gapless run of five steps from the hook on; the steps before it belong to the test
  // above.
  const auto hookStep = std::find(journal.begin(), journal.end(), "ensureKeyboardHook");
  // Keeps the range below inside the journal. If the hook step is missing, the distance is 0, and
  // 5 <= 0 fails here.
  ASSERT_LE(expectedSteps.size(), static_cast<std::size_t>(journal.end() - hookStep));
  EXPECT_EQ(std::vector<std::string>(hookStep, hookStep + expectedSteps.size()), expectedSteps);
  EXPECT_THAT(logged(),
              ElementsAre("Tavo starting...", "Russian dict: 3 words", "English dict: 2 words",
                          "Keyboard hook not ready: SetWindowsHookExW failed: access "
                          "denied",
                          "Tavo waiting for the keyboard hook"));
}

TEST_F(StartupTest, PlatformWithoutHooksSaysSoInsteadOfTheHookLines) {
  // The platform then hands out a null hook, so the program has to do without it from the start.
  recorder_.withHook = false;
  EXPECT_EQ(start(), app::kExitOk);
  const std::vector<std::string> logged = this->logged();
  // Guards the fixed indexes below. The first three lines are the start and the two dictionaries,
  // as with a hook.
  ASSERT_EQ(logged.size(), 5u);
  EXPECT_THAT(logged[3], StartsWith("No keyboard hook on this platform"));
  EXPECT_EQ(logged[4], "Tavo ready (no keyboard hook)");
}

// Unlike a maintenance command, a normal start gives way. It returns its status without calling
// endProcess and before the log file is made.
TEST_F(StartupTest, SecondStartTellsTheRunningOneAndEndsAtOnce) {
  recorder_.otherInstance = true;
  EXPECT_EQ(start(), app::kExitOk);
  EXPECT_THAT(recorder_.journal(), ElementsAre("claimSingleInstance", "tellRunningInstance"));
  EXPECT_FALSE(fs::exists(logFile()));
}

// The settings are read after the claim but before the engine, the tray and the custom dictionary,
// so the journal holds the claim alone.
TEST_F(StartupTest, DisabledInTheSettingsEndsBeforeAnythingStarts) {
  fs::create_directories(dir_);
  writeBytes(dir_ / "config.yaml", "enabled: false\n");
  EXPECT_EQ(start(), app::kExitOk);
  EXPECT_THAT(recorder_.journal(), ElementsAre("claimSingleInstance"));
  EXPECT_THAT(logged(), ElementsAre("Tavo starting...", "Disabled in config, exiting"));
  EXPECT_FALSE(fs::exists(dir_ / "custom_dict.txt"));
}

// Both problems at once: the program falls back and still becomes ready. The order of the warnings
// shows that the settings are read before the store is opened.
TEST_F(StartupTest, SettingsAndStoreProblemsAreOnlyWarnings) {
  fs::create_directories(dir_ / "exceptions.json");  // cannot be read
  writeBytes(dir_ / "config.yaml", "min_word_length: many\n");
  EXPECT_EQ(start(), app::kExitOk);
  const std::vector<std::string> logged = this->logged();
  // The lines between the warnings and the last one are not compared here, so a lower bound is
  // enough for the indexes.
  ASSERT_GE(logged.size(), 4u);
  EXPECT_EQ(logged[0], "Tavo starting...");
  EXPECT_THAT(logged[1], StartsWith("Config warning: "));
  EXPECT_THAT(logged[2], StartsWith("Exceptions store warning: "));
  EXPECT_THAT(logged[2], ::testing::EndsWith(" — running without learning"));
  EXPECT_EQ(logged.back(), "Tavo ready");
}

// The language whose list fails, and the complete log expected up to that point.
struct DictFailure {
  std::string lang;
  std::vector<std::string> logged;
};

class DictFailureTest : public StartupTest, public ::testing::WithParamInterface<DictFailure> {};

// Unlike the early ends above, this one goes through endProcess with status 1 and also returns it.
// No enginePlatform step may appear in the journal.
TEST_P(DictFailureTest, IsFatalBeforeTheEngineExists) {
  recorder_.failingDict = GetParam().lang;
  EXPECT_EQ(start(), app::kExitFatal);
  EXPECT_EQ(logged(), GetParam().logged);
  EXPECT_THAT(recorder_.journal(), ElementsAre("claimSingleInstance", "endProcess 1"));
}

// Russian is loaded first, so its line with 3 words is already logged when the English list fails.
INSTANTIATE_TEST_SUITE_P(
    Lists, DictFailureTest,
    ::testing::Values(DictFailure{"ru",
                                  {"Tavo starting...", "Cannot load Russian dict: list damaged"}},
                      DictFailure{"en",
                                  {"Tavo starting...", "Russian dict: 3 words",
                                   "Cannot load English dict: list damaged"}}));

// Two threads take part: the loop runs in start on this one, while the program waits for the
// termination request on another. The promises set their order: the loop asks for termination, the
// other thread cleans up and reports the end, and only then may the loop return.
TEST_F(StartupTest, TerminationRequestRunsTheCleanUpAndEndsWithZero) {
  std::promise<void> terminate;
  // A shared future can be copied, which std::function demands of the lambda that holds it; a
  // plain future can only be moved.
  std::shared_future<void> terminateRequested = terminate.get_future().share();
  recorder_.waitForTerminationStep = [terminateRequested] { terminateRequested.wait(); };
  std::promise<int> ended;
  std::future<int> endedStatus = ended.get_future();
  // The end of the process can be asked for twice, by the shutdown thread and again when the loop
  // returns. A second set_value on the same promise would throw.
  std::once_flag firstEnd;
  recorder_.endProcessStep = [&](int status) {
    // The step replaces the recorder's own note, so it writes the journal entry itself, and does
    // so before the waiting loop is released.
    recorder_.note("endProcess " + std::to_string(status));
    std::call_once(firstEnd, [&] { ended.set_value(status); });
  };
  bool storeWrittenAtExit = false;
  recorder_.duringLoop = [&] {
    // Releases the waiting thread and then blocks until it has ended the process. The file is
    // checked inside the loop, at the moment when a real process would already be gone.
    terminate.set_value();
    // The shutdown thread ends the process while the loop still runs.
    EXPECT_EQ(endedStatus.get(), app::kExitOk);
    // Nothing was learned, so only closing the store writes the file.
    storeWrittenAtExit = fs::exists(dir_ / "exceptions.json");
  };

  EXPECT_EQ(start(), app::kExitOk);

  EXPECT_TRUE(storeWrittenAtExit);
  const std::vector<std::string> journal = recorder_.journal();
  // The first end is the one that counts, since the loop's return may add another. If the
  // dictionary was not stopped, the search gives the end of the journal and the comparison fails.
  const auto stopped = std::find(journal.begin(), journal.end(), "stopCustomDictionary");
  const auto firstEndStep = std::find(journal.begin(), journal.end(), "endProcess 0");
  EXPECT_LT(stopped, firstEndStep);
  const std::vector<std::string> logged = this->logged();
  ASSERT_GE(logged.size(), 3u);
  // Counted from the end, so the start-up lines before them do not matter here.
  EXPECT_EQ(logged[logged.size() - 3], "Tavo ready");
  EXPECT_EQ(logged[logged.size() - 2], "Shutting down");
  EXPECT_THAT(logged.back(), StartsWith("metrics: conversions="));
}

}  // namespace
}  // namespace tavo::testing
