// The maintenance commands run as the program runs them: through
// runProgram, on a configuration folder prepared for the test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program.h"
#include "learn/exceptions.h"
#include "tests/app/app_test_support.h"
#include "tests/app/recording_platform.h"

namespace tavo::testing {
namespace {

// An application name longer than its 40-column field, a Cyrillic word
// whose byte length differs from its length in code points, and added
// times whose calendar day differs between UTC and their own offset.
constexpr std::string_view kPrepared = R"({
  "version": 1,
  "updated": "2025-03-14T09:26:53Z",
  "entries": [
    {"app": "notepad", "word": "ghbdtn", "added": "2025-03-14T09:26:53.5897932Z", "hit_count": 3},
    {"app": "*", "word": "руддщ", "added": "2024-12-31T23:30:00-02:00", "hit_count": 0},
    {"app": "очень-длинное-имя-приложения-для-проверки", "word": "Ghbdtn",
     "added": "2025-01-01T01:00:00+03:00", "hit_count": 12},
    {"app": "winword", "word": "ntcn", "added": "2025-02-01T00:00:00Z", "hit_count": 1}
  ]
})";

// Fills the gap between a text and its column. Each expected count is the column's width less the
// code points of the text: "notepad" has 7 of 40, so 33 blanks; "руддщ" has 5 of 30, so 25,
// although it takes 10 bytes in UTF-8.
std::string blanks(std::size_t count) {
  return std::string(count, ' ');
}

// A command changes the file through runProgram; the test then reads the result back with
// storedPairs, which opens the store anew from the disk, so that what is compared was really
// saved.
class MaintenanceTest : public ConfigDirTest {
 protected:
  // Writes the file directly, without the store, so the text is exactly what the test gives. It
  // must come before run; tests that leave it out start without an exceptions file.
  void prepare(std::string_view exceptionsJson = kPrepared) {
    fs::create_directories(dir_);
    writeBytes(dir_ / "exceptions.json", exceptionsJson);
  }

  // Puts a program name in front, as in a real argument list, and uses a fresh platform for each
  // call, so no journal or claim carries over. The log file is closed afterwards because several
  // runs of one test share this process.
  int run(std::vector<std::string> options, bool instanceRunning = false) {
    options.insert(options.begin(), "tavo");
    RecordingPlatform platform;
    platform.otherInstance = instanceRunning;
    const int status = app::runProgram(options, platform.platform(), output_.streams());
    logging::closeLogFile();
    return status;
  }

  // The (app, word) pairs the file holds now.
  std::vector<std::string> storedPairs() {
    // Reads after the run has ended, through a second store on the same folder. The pairs keep the
    // order of list(), so comparisons with kAll depend on order as well as content.
    ExceptionStore::Options options;
    options.folder = dir_;
    Result<std::unique_ptr<ExceptionStore>> store = ExceptionStore::open(std::move(options));
    EXPECT_FALSE(store.failed()) << store.error.text();
    std::vector<std::string> pairs;
    // The expectation above has already failed the test; this only keeps the null store from being
    // used.
    if (!store.value) return pairs;
    for (const LearnedException& e : store.value->list()) pairs.push_back(e.appId + "/" + e.word);
    store.value->close();
    return pairs;
  }

  // Shared by the runs of one test; a test that compares the text of a second run resets it first.
  CapturedStreams output_;
};

// The long name has 41 code points, one more than its field, so it is printed whole and followed
// by just the two separating blanks. 23:30 on 31 December at -02:00 is already 1 January in UTC,
// and 01:00 on 1 January at +03:00 is still 31 December there; both lines must show the day as
// written.
TEST_F(MaintenanceTest, ListPadsByCodePointsAndShowsTheDayInTheTimesOwnOffset) {
  prepare();
  ASSERT_EQ(run({"-list-exceptions"}), app::kExitOk);
  EXPECT_EQ(output_.out, "notepad" + blanks(33) + "  ghbdtn" + blanks(24) +
                             "  3 hits  added=2025-03-14\n" + "*" + blanks(39) + "  руддщ" +
                             blanks(25) + "  0 hits  added=2024-12-31\n" +
                             "очень-длинное-имя-приложения-для-проверки  Ghbdtn" + blanks(24) +
                             "  12 hits  added=2025-01-01\n" + "winword" + blanks(33) + "  ntcn" +
                             blanks(26) + "  1 hits  added=2025-02-01\n");
  EXPECT_EQ(output_.err, "");
}

// No prepare here: a missing file, and a missing folder, count as an empty store and not as an
// error.
TEST_F(MaintenanceTest, ListOfAnEmptyStoreIsOneLine) {
  ASSERT_EQ(run({"-list-exceptions"}), app::kExitOk);
  EXPECT_EQ(output_.out, "(no exceptions)\n");
}

// The options come without the program name, which run adds. The remaining pairs must stand in the
// order of the prepared file.
struct CommandCase {
  std::vector<std::string> options;
  std::string printed;
  std::vector<std::string> remaining;
};

class MaintenanceCommandTest : public MaintenanceTest,
                               public ::testing::WithParamInterface<CommandCase> {};

// Must match kPrepared entry by entry: the tests also use it to decide whether a command changed
// anything.
const std::vector<std::string> kAll{"notepad/ghbdtn", "*/руддщ",
                                    "очень-длинное-имя-приложения-для-проверки/Ghbdtn",
                                    "winword/ntcn"};

// The order in which the program tries the commands decides, not their order on the command line:
// -forget wins over a -clear-exceptions or -forget-app given before it.
TEST_P(MaintenanceCommandTest, RunsTheFirstCommandThatAppliesAndSavesTheResult) {
  prepare();
  ASSERT_EQ(run(GetParam().options), app::kExitOk);
  EXPECT_EQ(output_.out, GetParam().printed);
  EXPECT_EQ(output_.err, "");
  EXPECT_EQ(storedPairs(), GetParam().remaining);
}

// Beside a running Tavo the command still runs, and one that changed the
// file says that the running program will not see it.
TEST_P(MaintenanceCommandTest, BesideRunningInstanceSaysWhenTheChangeIsNotSeen) {
  prepare();
  ASSERT_EQ(run(GetParam().options, /*instanceRunning=*/true), app::kExitOk);
  EXPECT_EQ(output_.out, GetParam().printed);
  EXPECT_EQ(storedPairs(), GetParam().remaining);
  // A command that forgot 0 entries left the file as it was, so no note is expected, although the
  // command did run.
  const bool changed = GetParam().remaining != kAll;
  EXPECT_EQ(output_.err, changed ? app::kRunningInstanceNote : "");
}

// Every row runs in both tests above, alone and beside a running instance. In the row with winword
// and ntcn either command would remove the same single entry, so only the printed line shows which
// one ran.
INSTANTIATE_TEST_SUITE_P(
    Commands, MaintenanceCommandTest,
    ::testing::Values(
        // Case-insensitive: both spellings of the word go.
        CommandCase{{"-forget", "GHBDTN"},
                    "forgot 2 entries for word \"GHBDTN\"\n",
                    {"*/руддщ", "winword/ntcn"}},
        CommandCase{{"-forget", "нет такого"}, "forgot 0 entries for word \"нет такого\"\n", kAll},
        CommandCase{
            {"-forget", "say \"hi\"\t"}, "forgot 0 entries for word \"say \\\"hi\\\"\\t\"\n", kAll},
        CommandCase{
            {"-forget-app", "NOTEPAD"},
            "forgot 1 entries for app \"NOTEPAD\"\n",
            {"*/руддщ", "очень-длинное-имя-приложения-для-проверки/Ghbdtn", "winword/ntcn"}},
        CommandCase{{"-clear-exceptions"}, "exceptions cleared\n", {}},
        // Only the first command that applies runs.
        CommandCase{
            {"-clear-exceptions", "-forget", "ntcn"},
            "forgot 1 entries for word \"ntcn\"\n",
            {"notepad/ghbdtn", "*/руддщ", "очень-длинное-имя-приложения-для-проверки/Ghbdtn"}},
        CommandCase{
            {"-forget-app", "winword", "-forget", "ntcn"},
            "forgot 1 entries for word \"ntcn\"\n",
            {"notepad/ghbdtn", "*/руддщ", "очень-длинное-имя-приложения-для-проверки/Ghbdtn"}},
        // An empty word is no command at all.
        CommandCase{{"-forget", "", "-clear-exceptions"}, "exceptions cleared\n", {}}));

TEST_F(MaintenanceTest, StoreThatCannotBeOpenedIsFatal) {
  // A folder where the file should be cannot be read.
  fs::create_directories(dir_ / "exceptions.json");
  EXPECT_EQ(run({"-list-exceptions"}), app::kExitFatal);
  EXPECT_EQ(output_.out, "");
  // Needs this->, because the new variable already hides the method of the same name in its own
  // initializer.
  const std::vector<std::string> logged = this->logged();
  // One message alone: a maintenance command does not log the "Tavo starting..." line of a normal
  // start.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_THAT(logged[0], ::testing::StartsWith("exceptions store: "));
}

// One wrong option stops the whole command line, so the valid -list-exceptions before it prints
// nothing.
TEST_F(MaintenanceTest, UsageGoesToStandardErrorWithItsStatus) {
  prepare();
  EXPECT_EQ(run({"-list-exceptions", "-bogus"}), app::kExitUsage);
  EXPECT_EQ(output_.out, "");
  EXPECT_EQ(output_.err, "flag provided but not defined: -bogus\n" + app::usageText());

  // Drops the text of the first run, so that the second is compared on its own output.
  output_ = {};
  EXPECT_EQ(run({"-help", "-clear-exceptions"}), app::kExitOk);
  EXPECT_EQ(output_.err, app::usageText());
  EXPECT_EQ(output_.out, "");
  // Help wins over the command beside it: the entries are all still there.
  EXPECT_EQ(storedPairs(), kAll);
}

// The setting belongs to the process and outlives a run. The second run shows that leaving the
// option out switches it off again.
TEST_F(MaintenanceTest, VerboseIsSetFromTheCommandLine) {
  ASSERT_EQ(run({"-verbose", "-list-exceptions"}), app::kExitOk);
  EXPECT_TRUE(logging::verboseEnabled());
  ASSERT_EQ(run({"-list-exceptions"}), app::kExitOk);
  EXPECT_FALSE(logging::verboseEnabled());
}

// -verbose is no maintenance command, so this is a normal start and gives way to the running
// instance. The missing log file shows that the claim comes before the log is opened.
TEST_F(MaintenanceTest, SecondStartOfTheProgramEndsAtOnceWithoutTrace) {
  prepare();
  EXPECT_EQ(run({"-verbose"}, /*instanceRunning=*/true), app::kExitOk);
  EXPECT_EQ(output_.out, "");
  EXPECT_EQ(output_.err, "");
  EXPECT_FALSE(fs::exists(logFile()));
  EXPECT_EQ(storedPairs(), kAll);
}

// A second normal start prints nothing, so the usage text here shows that help does not give way
// to the running instance.
TEST_F(MaintenanceTest, TheUsageIsShownBesideRunningInstance) {
  EXPECT_EQ(run({"-h"}, /*instanceRunning=*/true), app::kExitOk);
  EXPECT_EQ(output_.err, app::usageText());
}

}  // namespace
}  // namespace tavo::testing
