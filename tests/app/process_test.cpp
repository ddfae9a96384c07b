// The native program as a process: its exit statuses, its output, and its
// log from start-up to the clean-up after SIGINT or SIGTERM.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/app_test_support.h"

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace tavo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// Start-up with the real word lists is slow under the sanitizers; this only
// bounds a hung program, it measures nothing.
constexpr std::chrono::seconds kPatience{120};

// The meaning of status depends on exited: the exit status if true, otherwise the number of the
// signal that ended the program.
struct Ended {
  bool exited = false;  // false: killed by a signal
  int status = -1;
  std::string out;
  std::string err;
};

// Each start gets its own argument list, environment and output files. A test calls spawn and
// later wait, or run for both; pid_ is positive only between the two, while there is a child to
// clean up.
class ProgramProcessTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Reached with a child when a failed assertion left the test before wait. The check matters:
    // kill with -1 would signal every process this user may signal. Waiting after the kill makes
    // sure that the child is gone before its folder is removed.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int ignored = 0;
      ::waitpid(pid_, &ignored, 0);
    }
  }

  // Starts the program with TAVO_CONFIG_DIR set to the test's folder.
  void spawn(std::vector<std::string> options) {
    // The path is both the file to start and the program's own first argument.
    options.insert(options.begin(), TAVO_PROGRAM_PATH);
    // These pointers lead into the strings of options, which must stay unchanged until the program
    // has been started. The null at the end marks where the list stops.
    std::vector<char*> argv;
    for (std::string& option : options) argv.push_back(option.data());
    argv.push_back(nullptr);

    // The rest of the environment is passed on, but inherited folder settings are left out: a
    // second TAVO_CONFIG_DIR would make it unclear which one counts, and the test could reach the
    // user's own folder.
    std::vector<std::string> environment{"TAVO_CONFIG_DIR=" + fileutil::pathToUtf8(dir_)};
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view variable(*entry);
      if (!variable.starts_with("TAVO_CONFIG_DIR=") &&
          !variable.starts_with("VERREL_CONFIG_DIR=")) {
        environment.emplace_back(variable);
      }
    }
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string outPath = fileutil::pathToUtf8(tmp_ / "stdout");
    const std::string errPath = fileutil::pathToUtf8(tmp_ / "stderr");
    // Truncation gives each run empty files, so a test with two runs reads only the output of the
    // latest.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // ASSERT_EQ returns without a value, which is why spawn returns void and keeps the process id
    // in a member.
    ASSERT_EQ(spawned, 0) << "cannot start " << argv[0];
  }

  Ended wait() {
    Ended ended;
    int raw = 0;
    const pid_t waited = ::waitpid(pid_, &raw, 0);
    EXPECT_EQ(waited, pid_);
    // Once waited for, the number may be given to another process, so TearDown must not signal it.
    pid_ = -1;
    ended.exited = WIFEXITED(raw);
    ended.status = ended.exited ? WEXITSTATUS(raw) : WTERMSIG(raw);
    // Read only after the program has ended, when its output is complete.
    ended.out = readBytes(tmp_ / "stdout");
    ended.err = readBytes(tmp_ / "stderr");
    return ended;
  }

  Ended run(std::vector<std::string> options) {
    spawn(std::move(options));
    return wait();
  }

  // Whether a logged message starts with the text before the deadline.
  bool waitForLogged(std::string_view start) {
    // The steady clock keeps the deadline right even if the system time is changed. The log is
    // read anew about every 20 ms until a message fits.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const std::string& message : logged()) {
        if (message.starts_with(start)) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::vector<std::string> logged() const { return logMessages(dir_ / "tavo.log"); }
  pid_t pid() const { return pid_; }

  TempDir tmp_;
  // Initialized from tmp_, so it must be declared after it. The folder is not created here: most
  // tests let the program make it.
  const fs::path dir_ = tmp_ / "config";

 private:
  pid_t pid_ = -1;
};

// Whether the messages contain a match of each pattern, in this order.
bool inOrder(const std::vector<std::string>& messages, const std::vector<std::string>& patterns) {
  // Each search goes on behind the previous match, so other messages may stand between. For
  // messages a, b, c the patterns a, c succeed and c, a fail. A pattern has to match the whole
  // message.
  auto next = messages.begin();
  for (const std::string& pattern : patterns) {
    const std::regex wanted(pattern);
    next = std::find_if(next, messages.end(),
                        [&](const std::string& m) { return std::regex_match(m, wanted); });
    if (next == messages.end()) return false;
    // One message must not serve two patterns.
    ++next;
  }
  return true;
}

class TerminationTest : public ProgramProcessTest, public ::testing::WithParamInterface<int> {};

TEST_P(TerminationTest, RunsUntilTheSignalThenCleansUpAndEndsWithZero) {
  spawn({});
  // Signals only a program that has finished starting; an earlier signal could still take its
  // default action and kill it without any clean-up.
  ASSERT_TRUE(waitForLogged("Tavo ready")) << ::testing::PrintToString(logged());
  ASSERT_EQ(::kill(pid(), GetParam()), 0);
  const Ended ended = wait();

  EXPECT_TRUE(ended.exited) << "killed by signal " << ended.status;
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(ended.out, "");
  const std::vector<std::string> messages = logged();
  // The entries are regular expressions, hence the escaped dots and brackets. The word counts must
  // start with 1 to 9, so an empty dictionary fails the test.
  EXPECT_TRUE(
      inOrder(messages, {"Tavo starting\\.\\.\\.", "Russian dict: [1-9][0-9]* words",
                         "English dict: [1-9][0-9]* words", "Tavo ready \\(no keyboard hook\\)",
                         "Shutting down", "metrics: conversions=0 queue_drops=0 tap_timeouts=0"}))
      << ::testing::PrintToString(messages);
  // The metrics line must also be the last one: nothing is logged after the clean-up.
  EXPECT_EQ(messages.back(), "metrics: conversions=0 queue_drops=0 tap_timeouts=0");
  // Start-up created the settings file, and the clean-up closed the store.
  EXPECT_TRUE(fs::exists(dir_ / "config.yaml"));
  EXPECT_TRUE(fs::exists(dir_ / "exceptions.json"));
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& signal) {
                           // The name becomes part of the test's name and has to be unique. A
                           // third signal needs its own branch here, or it would be called SIGINT
                           // as well.
                           return signal.param == SIGTERM ? "SIGTERM" : "SIGINT";
                         });

TEST_F(ProgramProcessTest, DisabledInTheSettingsEndsAtOnceWithZero) {
  fs::create_directories(dir_);
  writeBytes(dir_ / "config.yaml", "enabled: false\n");
  const Ended ended = run({});
  EXPECT_TRUE(ended.exited);
  EXPECT_EQ(ended.status, 0);
  EXPECT_THAT(logged(), ElementsAre("Tavo starting...", "Disabled in config, exiting"));
  // The program ended before it opened the exceptions store, since closing that store would have
  // written the file.
  EXPECT_FALSE(fs::exists(dir_ / "exceptions.json"));
}

TEST_F(ProgramProcessTest, MaintenanceWritesToStandardOutput) {
  const Ended listed = run({"-list-exceptions"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out, "(no exceptions)\n");
  EXPECT_EQ(listed.err, "");

  // Both commands are given, but only -forget reports: the same choice as in the tests that call
  // runProgram directly.
  const Ended forgot = run({"-forget", "ghbdtn", "-clear-exceptions"});
  EXPECT_EQ(forgot.status, 0);
  EXPECT_EQ(forgot.out, "forgot 0 entries for word \"ghbdtn\"\n");
  EXPECT_TRUE(fs::exists(dir_ / "exceptions.json"));
}

// The statuses are plain numbers here, 0, 1 and 2, because that is what a shell or script sees;
// changing the program's constants would fail these tests.
TEST_F(ProgramProcessTest, AnUnknownOptionPrintsTheUsageWithStatusTwo) {
  const Ended ended = run({"-nope"});
  EXPECT_TRUE(ended.exited);
  EXPECT_EQ(ended.status, 2);
  EXPECT_EQ(ended.out, "");
  EXPECT_THAT(ended.err, StartsWith("flag provided but not defined: -nope\nUsage of tavo:\n"));

  const Ended help = run({"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.err, StartsWith("Usage of tavo:\n"));
}

TEST_F(ProgramProcessTest, StoreThatCannotBeOpenedEndsWithStatusOne) {
  // A folder in place of the file makes reading it fail.
  fs::create_directories(dir_ / "exceptions.json");
  const Ended ended = run({"-list-exceptions"});
  EXPECT_TRUE(ended.exited);
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.out, "");
  const std::vector<std::string> messages = logged();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages[0], StartsWith("exceptions store: "));
}

}  // namespace
}  // namespace tavo::testing
