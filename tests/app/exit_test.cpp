// The clean-up before exit: its order, its bound on a stuck correction, and
// two runs at once (Quit together with a termination request).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "app/quit.h"
#include "base/logging.h"
#include "engine/injection.h"
#include "learn/exceptions.h"
#include "tests/app/app_test_support.h"
#include "tests/engine/simulated_editor.h"

namespace tavo::testing {
namespace {

using app::BeforeExit;
using ::testing::StartsWith;

// Collects log messages through the logging sink, so the fixture's tests can check what
// BeforeExit::run() logged and in what order. Lines may come from the test, the replacement worker
// or two exit threads at once, so a mutex guards the list and messages() hands out a copy. The
// death test does without it, because its child process must write to the real log output.
class ExitLog {
 public:
  ExitLog() {
    logging::setSink([this](std::string_view line) {
      std::lock_guard lock(mu_);
      // Drops the line's last character, its line feed, before logMessage cuts the 20-character
      // time stamp, so tests can compare whole messages.
      messages_.push_back(logMessage(line.substr(0, line.size() - 1)));
    });
  }
  // The sink captures this, so it has to be replaced before the members go.
  ~ExitLog() { logging::setSink({}); }
  std::vector<std::string> messages() const {
    std::lock_guard lock(mu_);
    return messages_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> messages_;
};

class BeforeExitTest : public ::testing::Test {
 protected:
  // As a fixture member it outlives the test body's locals, so an editor still shutting down can
  // log into it.
  ExitLog log_;
};

// The quickest way out still writes what the hook thread and the worker
// queued: many lines, so that the log's writer has not come round to the
// last one by itself.
TEST(ExitImmediately, WritesTheQueuedLinesFirst) {
  // The threadsafe style runs the child as a fresh process instead of continuing from a fork,
  // which matters because the statement uses a log writer thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        logging::setSink({});
        if (logging::queueLinesOfThisThread().failed()) std::_Exit(9);
        for (int i = 0; i < 400; ++i) logging::log("queued line {}", i);
        logging::log("the last queued line");
        app::exitImmediately(3);
      },
      ::testing::ExitedWithCode(3), "the last queued line");
}

TEST_F(BeforeExitTest, WithoutAnEngineRunsTheRestThenLogsTheMetrics) {
  BeforeExit(nullptr, {}).run();
  // The first run adds one message and this one adds two, hence the three expected below.
  BeforeExit(nullptr, [] { logging::log("hook"); }).run();
  const std::vector<std::string> messages = log_.messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_THAT(messages[0], StartsWith("metrics: conversions="));
  EXPECT_EQ(messages[1], "hook");
  EXPECT_THAT(messages[2], StartsWith("metrics: conversions="));
}

TEST_F(BeforeExitTest, GivesUpOnStuckCorrectionAfterTwoSeconds) {
  SimulatedEditor editor;
  editor.start();
  const BeforeExit beforeExit(editor.engine.get(), [] { logging::log("hook"); });
  std::vector<std::string> messages;
  {
    // The worker cannot send while this is held: the correction stays in flight.
    std::unique_lock hold(injectMu());
    editor.typeText("ghbdtn ");
    beforeExit.run();
    // Copied while the lock is still held: once it is released the worker can go on, and anything
    // it logs then must not change the count.
    messages = log_.messages();
  }
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], "replacement worker stop timed out");
  EXPECT_EQ(messages[1], "hook");
  EXPECT_THAT(messages[2], StartsWith("metrics: conversions="));
}

TEST_F(BeforeExitTest, QuitAndTerminationRequestMayRunItTogether) {
  TempDir folder;
  ExceptionStore::Options options;
  options.folder = folder.path();
  Result<std::unique_ptr<ExceptionStore>> store = ExceptionStore::open(std::move(options));
  ASSERT_FALSE(store.failed()) << store.error.text();
  SimulatedEditor editor;
  editor.start(store.value.get());
  std::atomic<int> hookRuns{0};
  // Runs on both threads, so the counter is atomic and close() has to bear a second, possibly
  // simultaneous call.
  const BeforeExit beforeExit(editor.engine.get(), [&hookRuns, raw = store.value.get()] {
    ++hookRuns;
    raw->close();
  });
  editor.typeText("ghbdtn ");

  std::thread quit([&] { beforeExit.run(); });
  std::thread terminate([&] { beforeExit.run(); });
  quit.join();
  terminate.join();

  EXPECT_EQ(hookRuns.load(), 2);
  EXPECT_EQ(editor.text(), "привет ");
  EXPECT_TRUE(fs::exists(folder / "exceptions.json"));
  const std::vector<std::string> messages = log_.messages();
  EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                          [](const std::string& m) { return m.starts_with("metrics: "); }),
            2);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "replacement worker stop timed out"), 0);
}

}  // namespace
}  // namespace tavo::testing
