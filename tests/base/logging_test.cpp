/*
 * Tests the log from the stamping of a line to its destination, which is either a sink set by a
 * fixture or tavo.log in the configuration folder. CapturedLog collects lines in memory, QueuedLog
 * can also freeze the sink in the middle of a write, and LogFileTest writes real files below a
 * temporary folder. A thread can have its lines queued; they reach the sink later, through the
 * writer thread or writeQueuedLines, so the queue tests call that before looking at the lines.
 * Sink, verbose flag, counters and open file are shared by the whole process, so what one test
 * leaves set reaches the next.
 */
#include "base/logging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/metrics.h"
#include "tests/base/config_env.h"

namespace tavo::logging {
namespace {

namespace fs = std::filesystem;
using testing::readBytes;
using testing::writeBytes;

// The date and time in front of every line: 2025/03/14 09:26:53 and a blank.
constexpr const char* kStamp = "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ";

// The message is spliced in as a pattern, so callers escape its dots; it also has to contain the
// line break, since regex_match covers the whole line.
std::regex lineRegex(const std::string& message) {
  return std::regex(std::string("^") + kStamp + message + "$");
}

class CapturedLog : public ::testing::Test {
 protected:
  void SetUp() override {
    setSink([this](std::string_view line) { lines_.emplace_back(line); });
  }
  void TearDown() override {
    // The sink holds a pointer to this fixture and has to go before lines_ does; the verbose flag
    // would otherwise carry over into the next test.
    setSink({});
    setVerbose(false);
  }
  std::vector<std::string> lines_;
};

TEST_F(CapturedLog, LinesCarryTheLocalDateAndTimeAndOneLineBreak) {
  log("Tavo starting...");
  writeLine("already ends in a break\n");
  log("Russian dict: {} words", 91234);
  ASSERT_EQ(lines_.size(), 3U);
  EXPECT_TRUE(std::regex_match(lines_[0], lineRegex("Tavo starting\\.\\.\\.\n"))) << lines_[0];
  EXPECT_TRUE(std::regex_match(lines_[1], lineRegex("already ends in a break\n"))) << lines_[1];
  EXPECT_TRUE(std::regex_match(lines_[2], lineRegex("Russian dict: 91234 words\n"))) << lines_[2];

  // The stamp is the local time of writing.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  // Compares the year alone, the first five characters such as 2025/, because the clock may have
  // moved on since the line was written; tm_year counts from 1900.
  EXPECT_EQ(lines_[0].substr(0, 5), std::to_string(local.tm_year + 1900) + "/");
}

// Formatting it is counted, so a test can see whether vlog formatted at all.
struct Expensive {
  int* formatted;
};

}  // namespace
}  // namespace tavo::logging

// A specialisation of an fmt template cannot be declared inside tavo::logging, so both namespaces
// are closed before it and opened again after. It has to come before the first vlog call that
// formats an Expensive. Deriving from the string_view formatter supplies parse.
template <>
struct fmt::formatter<tavo::logging::Expensive> : fmt::formatter<std::string_view> {
  auto format(const tavo::logging::Expensive& value, format_context& ctx) const {
    ++*value.formatted;
    return fmt::formatter<std::string_view>::format("expensive", ctx);
  }
};

namespace tavo::logging {
namespace {

TEST_F(CapturedLog, VerboseLinesCostNoFormattingWhileOff) {
  int formatted = 0;
  setVerbose(false);
  vlog("skip_reason: {}", Expensive{&formatted});
  EXPECT_EQ(formatted, 0);
  EXPECT_TRUE(lines_.empty());

  setVerbose(true);
  EXPECT_TRUE(verboseEnabled());
  vlog("skip_reason: {}", Expensive{&formatted});
  EXPECT_EQ(formatted, 1);
  ASSERT_EQ(lines_.size(), 1U);
  EXPECT_THAT(lines_[0], ::testing::EndsWith(" skip_reason: expensive\n"));
}

TEST_F(CapturedLog, MetricsSummaryReportsTheThreeCounters) {
  // The counters are global and may hold values from earlier tests in the process.
  metricConversions = 0;
  metricQueueDrops = 0;
  metricTapTimeouts = 0;
  logMetricsSummary();
  ++metricConversions;
  ++metricConversions;
  metricQueueDrops.fetch_add(1);
  metricConversions += 4'000'000'000ULL;  // beyond 32 bits
  logMetricsSummary();
  ASSERT_EQ(lines_.size(), 2U);
  EXPECT_TRUE(std::regex_match(lines_[0],
                               lineRegex("metrics: conversions=0 queue_drops=0 tap_timeouts=0\n")));
  EXPECT_TRUE(std::regex_match(
      lines_[1], lineRegex("metrics: conversions=4000000002 queue_drops=1 tap_timeouts=0\n")));
  metricConversions = 0;
  metricQueueDrops = 0;
}

// Lines of a thread that must not wait. The sink can be held inside a
// write, as a slow disk would hold the log's lock; what the queued threads
// do then shows whether they wait for it.
class QueuedLog : public ::testing::Test {
 protected:
  void SetUp() override {
    setSink([this](std::string_view line) {
      // mu_ is given up while changed_ waits, so release() can take it; the writing thread itself
      // stays stuck in the sink, and with it the log.
      std::unique_lock lock(mu_);
      if (line.find("hold the log") != std::string_view::npos) {
        held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !holding_; });
        held_ = false;
      }
      lines_.emplace_back(line);
    });
  }
  // The order matters: a held sink must be let go before join, or join never returns, and leftover
  // queued lines are written while this sink is still set, so they do not turn up in the next
  // test.
  void TearDown() override {
    release();
    if (holder_.joinable()) holder_.join();
    writeQueuedLines();
    setSink({});
  }

  // Another thread writes a line whose write stays held until release().
  void holdTheLog() {
    {
      // Set before the thread starts; otherwise the sink could find holding_ false and not stop at
      // all.
      std::lock_guard lock(mu_);
      holding_ = true;
    }
    holder_ = std::thread([] { writeLine("hold the log"); });
    std::unique_lock lock(mu_);
    changed_.wait(lock, [this] { return held_; });
  }
  void release() {
    std::lock_guard lock(mu_);
    holding_ = false;
    changed_.notify_all();
  }

  // Runs body on a thread whose lines are queued; true once it has
  // returned. The wait for it is only a guard against a hang.
  static bool runQueued(const std::function<void()>& body) {
    auto done = std::async(std::launch::async, [&body] {
      // Queueing applies to the calling thread, so the request is made inside the new thread,
      // before body logs its first line.
      if (queueLinesOfThisThread().failed()) return false;
      body();
      return true;
    });
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return false;
    return done.get();
  }

  // The written lines without their stamps, the held line and the count of
  // dropped lines (returned apart).
  std::vector<std::string> messages(std::uint64_t* dropped = nullptr) {
    const std::regex droppedLine(std::string("^") + kStamp +
                                 "([0-9]+) log lines dropped: their queue was full\n$");
    // [^] also matches line breaks, which a dot would not.
    const std::regex stamped(std::string("^") + kStamp + "([^]*)\n$");
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (const std::string& line : lines_) {
      std::smatch match;
      // Tested first, because the general pattern below matches a drop report as well.
      if (std::regex_match(line, match, droppedLine)) {
        if (dropped != nullptr) *dropped += std::stoull(match[1]);
      } else if (std::regex_match(line, match, stamped)) {
        if (match[1] != "hold the log") out.push_back(match[1]);
      } else {
        ADD_FAILURE() << "a line without its stamp: " << line;
      }
    }
    return out;
  }

  std::mutex mu_;
  std::condition_variable changed_;
  bool holding_ = false;
  bool held_ = false;
  std::thread holder_;
  std::vector<std::string> lines_;
};

TEST_F(QueuedLog, QueuedLineNeverWaitsForTheLogAndIsWrittenWholeLater) {
  holdTheLog();
  // Longer than three cells of text, so the line has to be put together again from several cells.
  const std::string longText(3 * kQueuedCellText + 17, 'y');
  EXPECT_TRUE(runQueued([&] {
    log("Keyboard hook reinstalled: {}", 1);
    writeLine(longText);
    // A queued line is cut at kMaxQueuedLine, so the last 100 characters do not arrive.
    writeLine(std::string(kMaxQueuedLine + 100, 'z'));
  })) << "the queued thread waited for the held write";
  release();
  holder_.join();
  writeQueuedLines();
  EXPECT_THAT(messages(), ::testing::ElementsAre("Keyboard hook reinstalled: 1", longText,
                                                 std::string(kMaxQueuedLine, 'z')));
}

TEST_F(QueuedLog, FullQueueDropsLinesAndTheirNumberIsLogged) {
  holdTheLog();
  // Each short line takes one cell, so about 100 of them find no room while the log is held.
  constexpr std::size_t kSent = kQueuedLineCells + 100;
  EXPECT_TRUE(runQueued([] {
    for (std::size_t i = 0; i < kSent; ++i) log("key {}", i);
  }));
  release();
  holder_.join();
  writeQueuedLines();
  std::uint64_t dropped = 0;
  const std::vector<std::string> written = messages(&dropped);
  // The writer thread may have taken one line before it too was held.
  EXPECT_GE(written.size(), kQueuedLineCells);
  EXPECT_LE(written.size(), kQueuedLineCells + 1);
  EXPECT_EQ(written.size() + dropped, kSent);
  // What was dropped is the end of the run: the queue stays full once filled, so the written lines
  // are key 0, key 1 and so on without a gap.
  for (std::size_t i = 0; i < written.size(); ++i) EXPECT_EQ(written[i], fmt::format("key {}", i));
}

TEST_F(QueuedLog, LinesOfSeveralQueuedThreadsStayWholeAndInOrder) {
  constexpr int kThreads = 3;
  constexpr int kLines = 300;
  std::vector<std::future<bool>> threads;
  for (int t = 0; t < kThreads; ++t) {
    // runQueued blocks until its body is done, so each call gets a thread of its own to make the
    // three run side by side.
    threads.push_back(std::async(std::launch::async, [t] {
      return runQueued([t] {
        // Two cells a line, so that a line split by another thread's would show.
        const std::string padding(kQueuedCellText, static_cast<char>('a' + t));
        for (int i = 0; i < kLines; ++i) log("thread {} line {} {}", t, i, padding);
      });
    }));
  }
  for (auto& thread : threads) EXPECT_TRUE(thread.get());
  writeQueuedLines();

  std::uint64_t dropped = 0;
  const std::vector<std::string> written = messages(&dropped);
  EXPECT_EQ(written.size() + dropped, static_cast<std::size_t>(kThreads * kLines));
  // A line is dropped only when the queue is full, and everything in it is
  // written: at least a queue's worth of these two-cell lines arrives.
  EXPECT_GE(written.size(), kQueuedLineCells / 2 - 1) << dropped << " dropped";
  // Group 3 takes the first padding letter and \3 demands that same letter for the rest, so one
  // cell from another thread breaks the match.
  const std::regex shape("thread ([0-9]) line ([0-9]+) ([a-c])\\3{" +
                         std::to_string(kQueuedCellText - 1) + "}");
  std::vector<int> lastLine(kThreads, -1);
  for (const std::string& line : written) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, shape)) << line;
    const int thread = std::stoi(match[1]);
    EXPECT_EQ(match[3], std::string(1, static_cast<char>('a' + thread)));
    const int index = std::stoi(match[2]);
    EXPECT_GT(index, lastLine[thread]) << "each thread's lines stay in order";
    lastLine[thread] = index;
  }
}

class LogFileTest : public testing::ConfigEnvTest {
 protected:
  // Runs after a failed ASSERT too, so the next test does not start with this file open.
  void TearDown() override { closeLogFile(); }
};

TEST_F(LogFileTest, TheSizeRuleAtStartEmptiesOnlyFilesOverOneMebibyte) {
  struct Case {
    std::uintmax_t size;
    bool emptied;
  };
  // A file of exactly the limit is kept; one byte more and it is emptied.
  const Case cases[] = {{0, false}, {kMaxLogSizeAtStart, false}, {kMaxLogSizeAtStart + 1, true}};
  for (const Case& c : cases) {
    const fs::path file = tmp_ / "tavo.log";
    writeBytes(file, std::string(c.size, 'o'));
    ASSERT_FALSE(openLogFileAt(file).failed());
    log("after start");
    closeLogFile();

    const std::string text = readBytes(file);
    const std::string kept = c.emptied ? "" : std::string(c.size, 'o');
    ASSERT_GT(text.size(), kept.size()) << c.size;
    EXPECT_EQ(text.substr(0, kept.size()), kept) << c.size;
    EXPECT_TRUE(std::regex_match(text.substr(kept.size()), lineRegex("after start\n"))) << c.size;
  }
}

TEST_F(LogFileTest, OpensTavoLogInTheConfigurationFolderAndAppends) {
  const fs::path dir = tmp_ / "cfg" / "nested";
  // Neither cfg nor nested exists, so opening the log has to create both.
  testing::ScopedEnv override("TAVO_CONFIG_DIR", fileutil::pathToUtf8(dir));
  openLogFile();
  log("first run");
  closeLogFile();
  openLogFile();
  log("second run");
  closeLogFile();

  const std::vector<std::string> lines = testing::splitLines(readBytes(dir / "tavo.log"));
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_THAT(lines[0], ::testing::EndsWith(" first run"));
  EXPECT_THAT(lines[1], ::testing::EndsWith(" second run"));
#ifndef _WIN32
  EXPECT_EQ(testing::permissionBits(dir), fs::perms::owner_all);
  EXPECT_EQ(testing::permissionBits(dir / "tavo.log"),
            fs::perms::owner_read | fs::perms::owner_write);
#endif
}

TEST_F(LogFileTest, TheStartUpStepRunsTheLegacyMigrationFirst) {
  // Had the log been opened first, a new tavo.log would sit in the Tavo folder, and the merge,
  // which replaces nothing, would leave the old line behind in Verrel.
  writeBytes(legacyWithFile("tavo.log"), "old line\n");
  openLogFile();
  log("new line");
  closeLogFile();
  const std::vector<std::string> lines =
      testing::splitLines(readBytes(appData_ / "Tavo" / "tavo.log"));
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0], "old line");
  EXPECT_FALSE(fs::exists(appData_ / "Verrel"));
}

TEST_F(LogFileTest, WithoutHomeFolderNothingIsWrittenToFile) {
  testing::ScopedEnv noHome(testing::kHomeVariable, std::nullopt);
  openLogFile();
  log("goes to standard error");
  closeLogFile();
  EXPECT_TRUE(fs::is_empty(appData_));
  EXPECT_TRUE(fs::is_empty(home_));
}

TEST_F(LogFileTest, FolderThatCannotBeCreatedLeavesTheLogOnStandardError) {
  writeBytes(tmp_ / "a-file", "x");
  testing::ScopedEnv override("TAVO_CONFIG_DIR", fileutil::pathToUtf8(tmp_ / "a-file" / "dir"));
  openLogFile();
  log("goes to standard error");
  closeLogFile();
  EXPECT_EQ(readBytes(tmp_ / "a-file"), "x");

  fs::create_directories(tmp_ / "tavo.log");
  EXPECT_TRUE(openLogFileAt(tmp_ / "tavo.log").failed());
}

TEST_F(LogFileTest, LinesFromManyThreadsNeverInterleave) {
  const fs::path file = tmp_ / "tavo.log";
  ASSERT_FALSE(openLogFileAt(file).failed());
  constexpr int kThreads = 8;
  constexpr int kLines = 400;
  const std::string padding(120, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &padding] {
      for (int i = 0; i < kLines; ++i) log("thread {} line {} {}", t, i, padding);
    });
  }
  for (std::thread& thread : threads) thread.join();
  closeLogFile();

  const std::regex shape(std::string("^") + kStamp + "thread ([0-9]+) line ([0-9]+) x{120}$");
  std::vector<int> nextLine(kThreads, 0);
  const std::vector<std::string> lines = testing::splitLines(readBytes(file));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
  for (const std::string& line : lines) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, shape)) << line;
    const int thread = std::stoi(match[1]);
    // No line may be missing here: each number has to be exactly the next one, for 8 * 400 = 3200
    // lines in all.
    EXPECT_EQ(std::stoi(match[2]), nextLine[thread]++) << "each thread's lines stay in order";
  }
}

TEST(LogFatal, WritesTheLineAndEndsWithStatusOne) {
  // The dying child runs this whole test body again (always on Windows,
  // and here by choice, since forking a process with threads is unsafe), so
  // the file's name must come out the same in both processes.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path dir = fs::temp_directory_path() / "tavo-settings-fatal-test";
  const fs::path file = dir / "tavo.log";
  std::error_code ec;
  // Opening appends, so a file left by an earlier run would add to the one line expected below.
  // The child repeats this removal before it writes, and fatal ends it there, so only the parent
  // reads the file.
  fs::remove(file, ec);
  fs::create_directories(dir, ec);
  EXPECT_EXIT(
      {
        (void)openLogFileAt(file);
        fatal("Cannot load Russian dict: {}", "not found");
      },
      ::testing::ExitedWithCode(1), "");
  const std::vector<std::string> lines = testing::splitLines(readBytes(file));
  fs::remove_all(dir, ec);
  ASSERT_EQ(lines.size(), 1U);
  // splitLines has taken the line break off; lineRegex expects it back.
  EXPECT_TRUE(std::regex_match(lines[0] + "\n", lineRegex("Cannot load Russian dict: not found\n")))
      << lines[0];
}

}  // namespace
}  // namespace tavo::logging
