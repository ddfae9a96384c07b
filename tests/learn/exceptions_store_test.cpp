/*
 * Exercises ExceptionStore against real files in a temporary folder, from loading and writing
 * through lookups, pruning and threads. The fixture hands the store a fake wall clock and a
 * recording writer, so a test can fix the timestamps, count the writes and make one fail. Most
 * effects are seen from outside: the list, the bytes on disk, the recorder's last snapshot and the
 * captured log lines. Writes happen on the store's persist thread, so a test has to wait for the
 * recorder, close the store or step the manual clock before it looks at the file. Stores are
 * locals in the tests, while the clocks and the recorder they point at belong to the fixture and
 * outlive them.
 */
#include "learn/exceptions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "base/file_util.h"
#include "base/logging.h"
#include "learn_test_support.h"
#include "tests/base/file_faults.h"

namespace tavo {
inline namespace learn {

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::FakeWallClock;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

// 2025-03-14T09:26:53.5897932Z
const std::chrono::system_clock::time_point kStart =
    std::chrono::system_clock::time_point(std::chrono::seconds(1741944413)) +
    std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::nanoseconds(589793200));

// Log lines written during a test.
class LogCapture {
 public:
  // The sink holds this object's address and may be called from the persist thread, hence the
  // lock. Declare a LogCapture before opening the store: messages from loading are then caught,
  // and reverse destruction takes the store down before the sink's target.
  LogCapture() {
    logging::setSink([this](std::string_view line) {
      std::lock_guard lock(mu_);
      lines_.emplace_back(line);
      cv_.notify_all();
    });
  }
  // Clearing the sink first keeps a later log line from reaching members that are gone.
  ~LogCapture() { logging::setSink({}); }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mu_);
    return lines_;
  }
  // The lines once there are at least n of them (or after a generous time).
  std::vector<std::string> waitForLines(std::size_t n) {
    std::unique_lock lock(mu_);
    // The result of the wait is ignored on purpose: after a timeout the caller gets the lines
    // there are, and its matcher reports what is missing.
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return lines_.size() >= n; });
    return lines_;
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
};

// Counts the persist thread's writes and keeps the last snapshot; writes to
// disk as the store would, unless told to fail.
class WriteRecorder {
 public:
  // The returned function keeps a pointer to this recorder, so the recorder must outlive the store
  // that uses it.
  ExceptionStore::Writer writer() {
    return [this](const std::filesystem::path& path, const ExceptionsFile& file) {
      // The exchange makes the failure last for exactly one write, and that write does not touch
      // the disk. The real write runs outside the lock, so writes() and last() do not wait for the
      // disk.
      Error err = failNext_.exchange(false) ? Error("disk full") : writeAtomic(path, file);
      std::lock_guard lock(mu_);
      // Counted after the write has finished, so once waitForWrites(n) returns true, the file on
      // disk can be read. Failed writes count too: after one failure, the next good write is
      // number two.
      ++writes_;
      last_ = file;
      cv_.notify_all();
      return err;
    };
  }
  int writes() const {
    std::lock_guard lock(mu_);
    return writes_;
  }
  ExceptionsFile last() const {
    std::lock_guard lock(mu_);
    return last_;
  }
  // True once at least n writes happened; gives up after a generous time.
  bool waitForWrites(int n) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, 10s, [&] { return writes_ >= n; });
  }
  void failNextWrite() { failNext_ = true; }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  int writes_ = 0;
  ExceptionsFile last_;
  // Set by the test's thread and consumed on the persist thread without mu_, so it has to be
  // atomic.
  std::atomic<bool> failNext_{false};
};

class ExceptionStoreTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return dir_.path() / "exceptions.json"; }
  std::filesystem::path backup() const { return dir_.path() / "exceptions.json.corrupt.bak"; }

  // Leaves the persist delay and the persist clock at their defaults, so a store opened with these
  // options waits in real time. Tests change single fields of the returned copy.
  ExceptionStore::Options options() {
    ExceptionStore::Options opts;
    opts.folder = dir_.path();
    opts.now = clock_.fn();
    opts.writer = recorder_.writer();
    return opts;
  }

  std::unique_ptr<ExceptionStore> open() {
    auto opened = ExceptionStore::open(options());
    EXPECT_FALSE(opened.failed()) << opened.error.text();
    // A failed open is reported by the line above but does not stop the test; the caller then gets
    // whatever value came with the error.
    return std::move(opened.value);
  }

  std::unique_ptr<ExceptionStore> openWith(std::string_view content) {
    // The content has to be on disk before open(), because loading happens there.
    writeBytes(file(), content);
    return open();
  }

  // The persist thread's time then moves only through passTime, so the
  // test can tell that no write happens.
  std::unique_ptr<ExceptionStore> openOnManualTime() {
    ExceptionStore::Options opts = options();
    // The store keeps working with the fixture's clock through this pointer, so the store must be
    // gone before the fixture is.
    opts.clock = &persistClock_;
    auto opened = ExceptionStore::open(opts);
    EXPECT_FALSE(opened.failed()) << opened.error.text();
    return std::move(opened.value);
  }
  std::unique_ptr<ExceptionStore> openOnManualTimeWith(std::string_view content) {
    writeBytes(file(), content);
    return openOnManualTime();
  }

  // Moves the persist thread's time on and waits until it has looked.
  void passTime(std::chrono::nanoseconds d) {
    // Advancing alone only makes a write due. Settling afterwards waits until the thread has acted
    // on the new time; without it a check for zero writes could pass simply because the thread had
    // not run yet.
    persistClock_.advance(d);
    // A fatal assertion leaves only this helper, not the test that called it.
    ASSERT_TRUE(persistClock_.settle()) << "the persist thread did not come back to waiting";
  }
  // Well beyond one delay, so a write that was pending would have happened by the time this
  // returns.
  void passPersistDelay() { passTime(3 * ExceptionStore::kPersistDelay); }

  TempDir dir_;
  testing::ManualPersistClock persistClock_;
  // Supplies both the file's "updated" time and the "added" time of new records. It stands still
  // unless a test advances it, which is why whole files can be compared byte for byte.
  FakeWallClock clock_{kStart};
  WriteRecorder recorder_;
};

// Reduces records to their words in list order, for tests that check which records remain and not
// their other fields.
std::vector<std::string> words(const std::vector<LearnedException>& list) {
  std::vector<std::string> out;
  for (const LearnedException& e : list) out.push_back(e.word);
  return out;
}

// ---- Loading -------------------------------------------------------------

TEST_F(ExceptionStoreTest, StartsEmptyWithoutFileAndWritesNothingUntilChange) {
  // Manual time is what lets this test claim that no write happens; in real time it could only say
  // that none had happened yet.
  auto store = openOnManualTime();
  EXPECT_TRUE(store->list().empty());
  EXPECT_EQ(store->path(), file());
  passPersistDelay();
  EXPECT_EQ(recorder_.writes(), 0);
  EXPECT_FALSE(std::filesystem::exists(file()));
}

// One file content and what loading it should give. The name becomes part of the test name, so it
// must be unique and made of letters and digits. The content is a std::string because one case
// holds a zero byte.
struct LoadCase {
  const char* name;
  std::string content;
  bool backedUp;
  std::vector<std::string> words;
};

class ExceptionStoreLoad : public ExceptionStoreTest,
                           public ::testing::WithParamInterface<LoadCase> {};

TEST_P(ExceptionStoreLoad, LoadsOrMovesTheFileAside) {
  const LoadCase& c = GetParam();
  // Must come before the store is opened, since the message about moving the file is logged during
  // loading.
  LogCapture log;
  auto store = openWith(c.content);
  EXPECT_EQ(words(store->list()), c.words);
  if (c.backedUp) {
    // Everything the file held is kept byte for byte, and the move is logged.
    EXPECT_EQ(readBytes(backup()), c.content);
    // The file is moved and not copied, and starting empty schedules no write, so nothing has
    // taken its old name yet.
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_THAT(log.lines(), ElementsAre(HasSubstr("does not parse")));
  } else {
    EXPECT_FALSE(std::filesystem::exists(backup()));
    EXPECT_EQ(readBytes(file()), c.content);  // loading never rewrites the file
    EXPECT_TRUE(log.lines().empty());
  }
}

// An array and not a pointer, because the cases below cut it by sizeof. That size includes the
// closing zero byte: sizeof - 2 characters therefore drop just the last brace.
const char kValidFile[] = R"({
  "version": 1,
  "updated": "2025-03-14T09:26:53Z",
  "entries": [
    {
      "app": "notepad",
      "word": "ghbdtn",
      "added": "2025-03-14T09:26:53Z",
      "hit_count": 1
    }
  ]
})";

// A file is either loaded whole or moved aside whole: one field of the wrong type in one entry is
// enough to give up all entries. Entries that parse but have no usable word, including a null
// entry, are dropped without a backup. "null" and "{}" load as no entries, while a lone line break
// counts as not parsing. The explicit length 4 in the binary case keeps the leading zero byte,
// which would otherwise end the string.
INSTANTIATE_TEST_SUITE_P(
    Files, ExceptionStoreLoad,
    ::testing::Values(
        LoadCase{"Empty", "", false, {}}, LoadCase{"Null", "null", false, {}},
        LoadCase{"EmptyObject", "{}", false, {}}, LoadCase{"Valid", kValidFile, false, {"ghbdtn"}},
        LoadCase{"SingleLineBreak", "\n", true, {}},
        LoadCase{"Truncated", std::string(kValidFile, sizeof kValidFile / 2), true, {}},
        LoadCase{"CutBeforeTheLastBrace", std::string(kValidFile, sizeof kValidFile - 2), true, {}},
        LoadCase{"NotJson", "ghbdtn notepad", true, {}},
        LoadCase{"Binary", std::string("\0\xff\xfe{", 4), true, {}},
        LoadCase{"WrongTypedHitCount",
                 R"({"entries": [{"app": "a", "word": "w", "hit_count": "2"}]})",
                 true,
                 {}},
        LoadCase{"WrongTypedWord", R"({"entries": [{"app": "a", "word": 12}]})", true, {}},
        LoadCase{"WrongTypedAdded",
                 R"({"entries": [{"app": "a", "word": "w", "added": "14.03.2025"}]})",
                 true,
                 {}},
        LoadCase{"WrongTypedEntries", R"({"entries": {"app": "a", "word": "w"}})", true, {}},
        // Repeated pairs are all kept; the index holds the last one.
        LoadCase{"Duplicates",
                 R"({"entries": [{"app": "a", "word": "w"}, {"app": "A", "word": "W"}]})",
                 false,
                 {"w", "W"}},
        LoadCase{"WordsMissingOrEmptyAreDropped",
                 R"({"entries": [{"app": "a"}, {"app": "a", "word": ""}, null, {"word": "x"}]})",
                 false,
                 {"x"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ExceptionStoreTest, LoadsAnEntryWithoutAppAsTheWildcard) {
  auto store = openWith(R"({"entries": [{"word": "Ghbdtn", "hit_count": 1},
                                        {"app": "", "word": "ntcn", "hit_count": 1}]})");
  const auto list = store->list();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].appId, "*");
  EXPECT_EQ(list[1].appId, "*");
  // The lookup names an app that has no record of its own, so it can only match through the
  // wildcard.
  EXPECT_TRUE(store->isException("notepad", "gHBDTN"));
  EXPECT_TRUE(store->isException("", "NTCN"));
  // Loaded with 1, plus one for the single lookup that matched this record; the NTCN lookup
  // counted on the other one.
  EXPECT_EQ(store->list()[0].hitCount, 2);
}

// There is one backup name, so moving a second broken file aside has to succeed over an existing
// backup and replaces it.
TEST_F(ExceptionStoreTest, ReplacesAnEarlierBackup) {
  writeBytes(backup(), "older backup");
  auto store = openWith("not json");
  EXPECT_EQ(readBytes(backup()), "not json");
}

TEST_F(ExceptionStoreTest, RefusesToOpenWhenAnUnparsableFileCannotBeMovedAside) {
  // A folder in the way of the backup name makes the move fail; starting
  // empty would overwrite the user's file at the first write.
  std::filesystem::create_directories(backup() / "occupied");
  writeBytes(file(), "not json");
  auto opened = ExceptionStore::open(options());
  EXPECT_TRUE(opened.failed());
  EXPECT_THAT(opened.error.text(), HasSubstr("does not parse"));
  // With no store there is nothing that could later write over the file left in place.
  EXPECT_EQ(opened.value, nullptr);
  EXPECT_EQ(readBytes(file()), "not json");
  EXPECT_EQ(recorder_.writes(), 0);
}

// A folder under the file's name makes reading fail. That is a different failure from content that
// does not parse: nothing is moved aside, because nothing is known about what is there.
TEST_F(ExceptionStoreTest, RefusesToOpenFileItCannotRead) {
  std::filesystem::create_directories(file() / "inside");
  auto opened = ExceptionStore::open(options());
  EXPECT_TRUE(opened.failed());
  EXPECT_TRUE(std::filesystem::exists(file() / "inside"));
  EXPECT_FALSE(std::filesystem::exists(backup()));
  EXPECT_EQ(recorder_.writes(), 0);
}

TEST_F(ExceptionStoreTest, ReportsFolderThatCannotBeCreated) {
  writeBytes(dir_.path() / "plain-file", "x");
  ExceptionStore::Options opts = options();
  // The parent is a plain file, so no folder can be created below it, whatever the user's rights
  // are.
  opts.folder = dir_.path() / "plain-file" / "config";
  auto opened = ExceptionStore::open(opts);
  ASSERT_TRUE(opened.failed());
  // rfind with position 0 tests for a prefix. The message names the last path component directly
  // after "mkdir", not the whole path.
  EXPECT_EQ(opened.error.text().rfind("mkdir config: ", 0), 0u) << opened.error.text();
}

TEST_F(ExceptionStoreTest, CreatesMissingFoldersAndPrivateFiles) {
  ExceptionStore::Options opts = options();
  opts.folder = dir_.path() / "a" / "b";
  // Goes straight to the real writer, bypassing the recorder.
  opts.writer = writeAtomic;
  auto opened = ExceptionStore::open(opts);
  ASSERT_FALSE(opened.failed()) << opened.error.text();
  ASSERT_FALSE(opened.value->add("notepad", "ghbdtn").failed());
  // Closing forces the write, so the checks below need not wait for the persist delay.
  opened.value->close();
  const auto jsonFile = opts.folder / "exceptions.json";
  ASSERT_TRUE(std::filesystem::exists(jsonFile));
  EXPECT_FALSE(std::filesystem::exists(opts.folder / "exceptions.json.tmp"));
#ifndef _WIN32
  using std::filesystem::perms;
  // Owner-only access, 0600 for the file and 0700 for its folder. Masking with perms::all leaves
  // out the special bits above the nine permission bits.
  EXPECT_EQ(std::filesystem::status(jsonFile).permissions() & perms::all,
            perms::owner_read | perms::owner_write);
  EXPECT_EQ(std::filesystem::status(opts.folder).permissions() & perms::all, perms::owner_all);
#endif
}

// Many of these records would qualify for pruning: number 725 was added 725 hours ago, more than
// 30 days, and has a hit count of 1. They must all survive because loading, looking up and closing
// do not prune. An add before the close would break the comparison.
TEST_F(ExceptionStoreTest, LoadsAndKeepsHugeFile) {
  constexpr int kEntries = 50000;
  ExceptionsFile big;
  for (int i = 0; i < kEntries; ++i) {
    big.entries.push_back({testing::numbered("app", i % 97), testing::numbered("слово", i),
                           utcTime(kStart - std::chrono::hours(i)), 1 + i % 5});
  }
  const std::string text = renderExceptionsFile(big);
  // Guards the test's own premise: 5 MiB over 50000 entries is about 105 bytes each.
  ASSERT_GT(text.size(), 5u << 20);
  auto store = openWith(text);
  EXPECT_EQ(store->list(), big.entries);
  // Matches the last record: 49999 % 97 is 44, so its app carries the number 44. The hit raises
  // its count from 1 + 49999 % 5 = 5 to 6, which the reopened store must show.
  EXPECT_TRUE(store->isException(testing::numbered("APP", 49999 % 97), "СЛОВО49999"));

  // Written back whole, and read again unchanged.
  store->close();
  // The first store is destroyed before the second opens the same file.
  store.reset();
  auto reopened = open();
  auto list = reopened->list();
  ASSERT_EQ(list.size(), big.entries.size());
  EXPECT_EQ(list.back().hitCount, big.entries.back().hitCount + 1);
  // Takes the one lookup hit back out so that the whole lists can be compared.
  list.back().hitCount = big.entries.back().hitCount;
  EXPECT_EQ(list, big.entries);
}

TEST_F(ExceptionStoreTest, FileLargerThanTheLimitIsLeftAloneAndNothingIsLearned) {
  // Sparse where the file system allows it: the size is what counts.
  writeBytes(file(), R"({"entries": [)");
  // One byte over the limit. The content would not parse either, so the missing backup below shows
  // that the size is judged before the content.
  std::filesystem::resize_file(file(), ExceptionStore::kMaxFileBytes + 1);
  auto opened = ExceptionStore::open(options());
  ASSERT_TRUE(opened.failed());
  EXPECT_THAT(opened.error.text(), HasSubstr("larger than"));
  EXPECT_EQ(std::filesystem::file_size(file()), ExceptionStore::kMaxFileBytes + 1);
  EXPECT_FALSE(std::filesystem::exists(backup()));
  EXPECT_EQ(recorder_.writes(), 0);
}

// The file holds typed words; why it does not parse may be logged, what it
// says may not.
TEST_F(ExceptionStoreTest, FileThatDoesNotParseIsReportedWithoutItsWords) {
  // Each text breaks at a different point: no JSON at all, a bad time, a wrong type, a stray token
  // and an unfinished string. Parsers like to quote the text they stumble on, so both the learned
  // word and the offending "vbh" are looked for.
  const std::string broken[] = {
      "ghbdtn vbh",
      R"({"entries": [{"app": "notepad", "word": "ghbdtn", "added": "vbh"}]})",
      R"({"entries": [{"app": "notepad", "word": "ghbdtn", "hit_count": "vbh"}]})",
      R"({"entries": [{"app": "notepad", "word": "ghbdtn"}, vbh]})",
      R"({"entries": [{"app": "notepad", "word": "ghbdtn)",
  };
  for (const std::string& content : broken) {
    SCOPED_TRACE(content);
    {
      // The inner scope ends the capture and the store before the second half sets up the same
      // file again.
      LogCapture log;
      auto store = openWith(content);
      ASSERT_NE(store, nullptr);
      const auto lines = log.lines();
      ASSERT_THAT(lines, ElementsAre(HasSubstr("does not parse")));
      EXPECT_THAT(lines[0], Not(HasSubstr("ghbdtn")));
      EXPECT_THAT(lines[0], Not(HasSubstr("vbh")));
      store->close();
    }
    // Where it cannot be moved aside, the error the program logs instead.
    std::filesystem::remove_all(backup());
    // The previous backup was a file and had to go first. The folder has a child so that it cannot
    // be removed like an empty one to make room for the move.
    std::filesystem::create_directories(backup() / "occupied");
    writeBytes(file(), content);
    auto opened = ExceptionStore::open(options());
    ASSERT_TRUE(opened.failed());
    EXPECT_THAT(opened.error.text(), Not(HasSubstr("ghbdtn")));
    EXPECT_THAT(opened.error.text(), Not(HasSubstr("vbh")));
    // Without this the next round's move would fail, and its openWith would return no store.
    std::filesystem::remove_all(backup());
    std::filesystem::remove(file());
  }
}

// ---- Writing ---------------------------------------------------------------

TEST_F(ExceptionStoreTest, WritesTheExactFile) {
  auto store = openWith(R"({"entries": [
      {"app": "code", "word": "a<b>&c", "added": "2024-12-31T23:59:59.1+03:00", "hit_count": 4},
      {"word": "\u2028x\"", "added": "2025-01-01T00:00:00Z", "hit_count": 2}]})");
  ASSERT_FALSE(store->add("notepad", "Привет").failed());
  store->close();
  EXPECT_EQ(readBytes(file()), R"json({
  "version": 1,
  "updated": "2025-03-14T09:26:53.5897932Z",
  "entries": [
    {
      "app": "code",
      "word": "a\u003cb\u003e\u0026c",
      "added": "2024-12-31T23:59:59.1+03:00",
      "hit_count": 4
    },
    {
      "app": "*",
      "word": "\u2028x\"",
      "added": "2025-01-01T00:00:00Z",
      "hit_count": 2
    },
    {
      "app": "notepad",
      "word": "Привет",
      "added": "2025-03-14T09:26:53.5897932Z",
      "hit_count": 1
    }
  ]
})json");
}

TEST_F(ExceptionStoreTest, WritesOnceAfterBurstOfChanges) {
  auto store = openOnManualTime();
  // Twenty changes 50 ms apart: each restarts the delay, so the burst
  // lasts four times the delay and nothing is written during it.
  for (int i = 0; i < 20; ++i) {
    ASSERT_FALSE(store->add("notepad", testing::numbered("word", i)).failed());
    passTime(0ns);  // the thread has seen the change before the time moves
    passTime(50ms);
  }
  // The loop advanced a full second in steps of 50 ms, and each add moved the due time on before
  // it was reached.
  EXPECT_EQ(recorder_.writes(), 0);
  // The delay counts from the last change.
  passTime(ExceptionStore::kPersistDelay - 50ms - 1ns);
  EXPECT_EQ(recorder_.writes(), 0);
  // The loop's last step already used 50 ms, and the line before stopped 1 ns short, so this
  // nanosecond completes exactly one delay since the twentieth add.
  passTime(1ns);
  ASSERT_TRUE(recorder_.waitForWrites(1));
  // The burst must not leave a second write pending behind the first.
  passPersistDelay();
  EXPECT_EQ(recorder_.writes(), 1);
  EXPECT_EQ(recorder_.last().entries.size(), 20u);  // written after the last change
}

TEST_F(ExceptionStoreTest, AddOfKnownPairCountsHitAndWritesIt) {
  auto store = open();
  ASSERT_FALSE(store->add("notepad", "ghbdtn").failed());
  // Waiting here keeps the two adds from being merged into one write.
  ASSERT_TRUE(recorder_.waitForWrites(1));
  // Moves the clock so that a refreshed "added" time would differ from kStart and fail the
  // comparison below.
  clock_.advance(std::chrono::hours(1));
  ASSERT_FALSE(store->add("NOTEPAD", "GHBDTN").failed());
  ASSERT_TRUE(recorder_.waitForWrites(2));
  const auto written = parseExceptionsFile(readBytes(file()));
  ASSERT_FALSE(written.failed());
  // The pair keeps its first spelling and time.
  EXPECT_THAT(written.value,
              ElementsAre(LearnedException{"notepad", "ghbdtn", utcTime(kStart), 2}));
}

TEST_F(ExceptionStoreTest, LookupsCountHitsWithoutWritingUntilClose) {
  auto store = openOnManualTimeWith(kValidFile);
  EXPECT_TRUE(store->isException("notepad", "ghbdtn"));
  EXPECT_TRUE(store->isException("NotePad", "GHBDTN"));
  passPersistDelay();
  EXPECT_EQ(recorder_.writes(), 0);
  store->close();
  // 1 from the file plus two lookups. Hits from lookups live in memory until something else causes
  // a write, here the close.
  EXPECT_EQ(recorder_.last().entries.at(0).hitCount, 3);
}

TEST_F(ExceptionStoreTest, CloseWritesTwiceTheFirstTimeOnly) {
  auto store = open();
  ASSERT_FALSE(store->add("notepad", "ghbdtn").failed());
  store->close();
  EXPECT_EQ(recorder_.writes(), 2);
  store->close();
  EXPECT_EQ(recorder_.writes(), 2);

  // Afterwards the store keeps working in memory and writes nothing (no
  // thread is left that could).
  ASSERT_FALSE(store->add("notepad", "ntcn").failed());
  EXPECT_TRUE(store->isException("notepad", "ntcn"));
  EXPECT_EQ(store->clear().failed(), false);
  EXPECT_EQ(recorder_.writes(), 2);
  // The snapshot still holds only "ghbdtn": neither the later add nor the clear reached the
  // writer.
  EXPECT_EQ(recorder_.last().entries.size(), 1u);
}

TEST_F(ExceptionStoreTest, CloseDuringTheDelayWritesTheLatestChanges) {
  ExceptionStore::Options opts = options();
  // With an hour's delay the timer cannot cause a write during the test, so both writes counted
  // below come from close().
  opts.persistDelay = std::chrono::hours(1);
  auto opened = ExceptionStore::open(opts);
  ASSERT_FALSE(opened.failed());
  ASSERT_FALSE(opened.value->add("notepad", "ghbdtn").failed());
  opened.value->close();
  EXPECT_EQ(recorder_.writes(), 2);
  EXPECT_EQ(recorder_.last().entries.size(), 1u);
}

TEST_F(ExceptionStoreTest, LogsFailedWriteAndTriesAgainAtTheNextChange) {
  LogCapture log;
  auto store = openWith(kValidFile);
  recorder_.failNextWrite();
  ASSERT_FALSE(store->add("notepad", "ntcn").failed());
  // Waiting for the log line also separates the failed attempt from the next change, which would
  // otherwise restart the delay and hide the retry.
  EXPECT_THAT(log.waitForLines(1),
              ElementsAre(HasSubstr("ExceptionStore: persist failed: disk full")));
  EXPECT_EQ(readBytes(file()), kValidFile);  // the previous file stays
  // A failed write does not undo the change in memory.
  EXPECT_EQ(store->list().size(), 2u);

  ASSERT_FALSE(store->add("notepad", "vbh").failed());
  // The failed attempt was the first write counted, so the retry is the second. Its file holds all
  // three words, including the one whose own write failed.
  ASSERT_TRUE(recorder_.waitForWrites(2));
  const auto written = parseExceptionsFile(readBytes(file()));
  EXPECT_EQ(written.value.size(), 3u);
}

TEST_F(ExceptionStoreTest, KeepsThePreviousFileWhenTheTemporaryFileCannotBeWritten) {
  LogCapture log;
  auto store = openWith(kValidFile);
  // A folder that is not empty blocks the temporary name, so the write fails before the real file
  // is touched.
  std::filesystem::create_directories(dir_.path() / "exceptions.json.tmp" / "occupied");
  ASSERT_FALSE(store->add("notepad", "ntcn").failed());
  // Only the prefix is checked, because the rest of the message comes from the operating system.
  EXPECT_THAT(log.waitForLines(1), ElementsAre(HasSubstr("ExceptionStore: persist failed: ")));
  EXPECT_EQ(readBytes(file()), kValidFile);
}

// The disk itself failing under the real writer: nothing the user had is
// lost, the failure is logged, and the next change or the close writes
// everything.
TEST_F(ExceptionStoreTest, DiskThatFailsLosesNothingAndTheNextChangeOrCloseWritesAgain) {
#ifdef _WIN32
  constexpr fileutil::native::SystemErrorCode kDiskFull = 112;    // ERROR_DISK_FULL
  constexpr fileutil::native::SystemErrorCode kIoError = 1117;    // ERROR_IO_DEVICE
  constexpr fileutil::native::SystemErrorCode kOtherDevice = 17;  // ERROR_NOT_SAME_DEVICE
#else
  // The POSIX counterparts of the Windows codes above; the faults are raised with the platform's
  // own error numbers.
  constexpr fileutil::native::SystemErrorCode kDiskFull = ENOSPC;
  constexpr fileutil::native::SystemErrorCode kIoError = EIO;
  constexpr fileutil::native::SystemErrorCode kOtherDevice = EXDEV;
#endif
  using FileOp = fileutil::native::FileOp;
  struct Case {
    const char* name;
    FileOp op;
    fileutil::native::SystemErrorCode code;
    std::size_t writtenBefore;
  };
  const Case cases[] = {
      {"short write, then disk full", FileOp::write, kDiskFull, 10},
      {"flush to disk fails", FileOp::sync, kIoError, 0},
      {"rename fails", FileOp::rename, kOtherDevice, 0},
  };
  for (const Case& c : cases) {
    // Each fault is mended in two ways: by a further change, or by close() with no change in
    // between.
    for (const bool retryAtClose : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (retryAtClose ? ", mended at close" : ""));
      // Resets the file, since the round before ended with a successful write.
      writeBytes(file(), kValidFile);
      LogCapture log;
      testing::FileFaults faults;
      // Tied to the temporary file's name, so loading exceptions.json is not affected.
      faults.add(c.op, "exceptions.json.tmp", c.code);
      // The recorder writes through writeAtomic, the store's own writer.
      ExceptionStore::Options opts = options();
      opts.persistDelay = 1ms;
      auto opened = ExceptionStore::open(opts);
      ASSERT_FALSE(opened.failed()) << opened.error.text();
      ExceptionStore& store = *opened.value;
      // The recorder is shared by all rounds, so writes are counted from here.
      const int before = recorder_.writes();

      ASSERT_FALSE(store.add("notepad", "ntcn").failed());
      EXPECT_THAT(log.waitForLines(1), ElementsAre(HasSubstr("ExceptionStore: persist failed: ")));
      EXPECT_EQ(readBytes(file()), kValidFile);
      // The temporary file is cleaned up even when it was complete and only the rename failed.
      EXPECT_FALSE(std::filesystem::exists(dir_.path() / "exceptions.json.tmp"));

      faults.clear();  // the disk works again
      std::vector<std::string> expected{"ghbdtn", "ntcn"};
      if (!retryAtClose) {
        ASSERT_FALSE(store.add("notepad", "vbh").failed());
        // The failed write and the one after the new change.
        ASSERT_TRUE(recorder_.waitForWrites(before + 2));
        expected.push_back("vbh");
        EXPECT_EQ(words(parseExceptionsFile(readBytes(file())).value), expected);
      }
      // In the retryAtClose rounds this is what brings "ntcn" to disk, as no further change has
      // been made.
      store.close();
      const auto written = parseExceptionsFile(readBytes(file()));
      ASSERT_FALSE(written.failed());
      EXPECT_EQ(words(written.value), expected);
    }
  }
}

// ---- Lookups and changes ---------------------------------------------------

TEST_F(ExceptionStoreTest, LookupMatchesTheAppOrTheWildcardInAnyLetterCase) {
  auto store = openWith(R"({"entries": [{"word": "Everywhere", "hit_count": 1}]})");
  ASSERT_FALSE(store->add("notepad", "Привет").failed());

  EXPECT_TRUE(store->isException("NOTEPAD", "привет"));
  EXPECT_TRUE(store->isException("Notepad", "ПРИВЕТ"));
  EXPECT_FALSE(store->isException("code", "привет"));
  EXPECT_FALSE(store->isException("", "привет"));  // an empty app checks the wildcard only
  EXPECT_TRUE(store->isException("", "EVERYWHERE"));
  EXPECT_TRUE(store->isException("code", "everywhere"));
  EXPECT_FALSE(store->isException("notepad", ""));

  const auto list = store->list();
  // Starts at 1 from the file and gains one each from the lookups with an empty app and with
  // "code". Lookups that find nothing count nowhere.
  EXPECT_EQ(list[0].hitCount, 3);  // two wildcard hits
  EXPECT_EQ(list[1].hitCount, 3);  // learned once, two hits
}

TEST_F(ExceptionStoreTest, AddRefusesAnEmptyWordAndIgnoresAnEmptyApp) {
  auto store = openOnManualTime();
  // An empty word is an error, while an empty app below reports success yet stores nothing; in
  // neither case is a write scheduled.
  const Error err = store->add("notepad", "");
  EXPECT_TRUE(err.failed());
  EXPECT_EQ(err.text(), "empty word");
  EXPECT_FALSE(store->add("", "ghbdtn").failed());
  EXPECT_TRUE(store->list().empty());
  passPersistDelay();
  EXPECT_EQ(recorder_.writes(), 0);
}

TEST_F(ExceptionStoreTest, ListReturnsCopies) {
  auto store = open();
  ASSERT_FALSE(store->add("notepad", "ghbdtn").failed());
  auto list = store->list();
  list[0].word = "changed";
  list[0].hitCount = 99;
  EXPECT_THAT(words(store->list()), ElementsAre("ghbdtn"));
  EXPECT_EQ(store->list()[0].hitCount, 1);
}

TEST_F(ExceptionStoreTest, ForgetRemovesTheWordInEveryAppAndKeepsTheOrder) {
  auto store = openWith(R"({"entries": [{"word": "ГДЕ"}, {"app": "a", "word": "keep1"},
      {"app": "b", "word": "где"}, {"app": "c", "word": "Где"}, {"app": "a", "word": "keep2"}]})");
  // The three spellings belong to the wildcard, "b" and "c": forgetting goes by the word alone, in
  // any letter case, Cyrillic included.
  auto removed = store->forget("гДе");
  EXPECT_EQ(removed.value, 3);
  EXPECT_FALSE(removed.failed());
  EXPECT_THAT(words(store->list()), ElementsAre("keep1", "keep2"));
  EXPECT_FALSE(store->isException("b", "где"));
  // "keep2" moved from position 4 to position 1, so lookups must follow records to their new
  // places after a removal.
  EXPECT_TRUE(store->isException("a", "keep2"));
  ASSERT_TRUE(recorder_.waitForWrites(1));
  EXPECT_EQ(recorder_.last().entries.size(), 2u);
}

TEST_F(ExceptionStoreTest, ForgetOfAnAbsentWordRemovesNothingAndWritesNothing) {
  auto store = openOnManualTimeWith(kValidFile);
  // The count of removed records is also what separates a real change from none: with nothing
  // removed, no write becomes due.
  EXPECT_EQ(store->forget("absent").value, 0);
  EXPECT_EQ(store->forgetApp("absent").value, 0);
  passPersistDelay();
  EXPECT_EQ(recorder_.writes(), 0);
  EXPECT_EQ(store->list().size(), 1u);
}

TEST_F(ExceptionStoreTest, ForgetAppRemovesTheAppAndTheWildcardOnlyWhenAsked) {
  auto store = openWith(R"({"entries": [{"word": "all"}, {"app": "Notepad", "word": "a"},
      {"app": "code", "word": "b"}, {"app": "NOTEPAD", "word": "c"}]})");
  // "Notepad" and "NOTEPAD" both match. The wildcard record stays, although it applies to notepad
  // in lookups; it goes only when "*" is named.
  EXPECT_EQ(store->forgetApp("notepad").value, 2);
  EXPECT_THAT(words(store->list()), ElementsAre("all", "b"));
  EXPECT_EQ(store->forgetApp("*").value, 1);
  EXPECT_THAT(words(store->list()), ElementsAre("b"));
  EXPECT_FALSE(store->isException("code", "all"));
}

TEST_F(ExceptionStoreTest, ClearEmptiesTheStoreAndAlwaysWrites) {
  auto store = open();
  // Clearing an already empty store still writes, unlike a forget that finds nothing. The result
  // holds an empty array for "entries", not null.
  EXPECT_FALSE(store->clear().failed());
  ASSERT_TRUE(recorder_.waitForWrites(1));
  EXPECT_EQ(readBytes(file()), R"json({
  "version": 1,
  "updated": "2025-03-14T09:26:53.5897932Z",
  "entries": []
})json");

  ASSERT_FALSE(store->add("notepad", "ghbdtn").failed());
  EXPECT_FALSE(store->clear().failed());
  EXPECT_TRUE(store->list().empty());
  EXPECT_FALSE(store->isException("notepad", "ghbdtn"));
}

TEST_F(ExceptionStoreTest, HitCountsStopAtTheLargestValue) {
  // The value is INT64_MAX. Both the lookup and the add would raise it by one, so each has to stop
  // there and not overflow.
  auto store =
      openWith(R"({"entries": [{"app": "a", "word": "w", "hit_count": 9223372036854775807}]})");
  EXPECT_TRUE(store->isException("a", "w"));
  EXPECT_FALSE(store->add("a", "w").failed());
  EXPECT_EQ(store->list()[0].hitCount, INT64_MAX);
}

// ---- Pruning ---------------------------------------------------------------

constexpr auto kDay = std::chrono::hours(24);

// A file of count records that survive pruning, then the given ones.
std::string storeFile(std::size_t count, const std::vector<LearnedException>& extra) {
  ExceptionsFile file;
  for (std::size_t i = 0; i < count; ++i) {
    // A year old, yet kept, because a hit count of 2 exempts a record from pruning whatever its
    // age.
    file.entries.push_back(
        {"app", testing::numbered("filler", i), utcTime(kStart - 365 * kDay), 2});
  }
  // The extras go last so that tests can find them at the end of the list.
  file.entries.insert(file.entries.end(), extra.begin(), extra.end());
  return renderExceptionsFile(file);
}

TEST_F(ExceptionStoreTest, PruningRemovesOnlyOldRecordsLearnedOnce) {
  const std::vector<LearnedException> extra = {
      {"app", "old1", utcTime(kStart - 31 * kDay), 1},
      {"app", "young", utcTime(kStart - 29 * kDay), 1},
      {"app", "old2", utcTime(kStart - 31 * kDay), 1},
      {"app", "exactly30", utcTime(kStart - 30 * kDay), 1},
      {"app", "used", utcTime(kStart - 365 * kDay), 2},
      {"app", "old3", utcTime(kStart - 31 * kDay - std::chrono::hours(3)), 1},
  };
  // 9993 fillers and 6 extras make 9999 records, so the single add below brings the store to
  // 10000, where pruning starts.
  auto store = openWith(storeFile(10000 - extra.size() - 1, extra));
  ASSERT_EQ(store->list().size(), 9999u);
  ASSERT_FALSE(store->add("app", "new").failed());
  ASSERT_TRUE(recorder_.waitForWrites(1));

  const auto list = store->list();
  // old1, old2 and old3 go. The record of exactly 30 days stays, so the age must be greater than
  // 30 days and not equal to it.
  EXPECT_EQ(list.size(), 10000u - 3);
  EXPECT_EQ(recorder_.last().entries.size(), list.size()) << "pruned before the write";
  std::vector<std::string> tail;
  // The last four entries are the extras that survived and the new one, still in their original
  // order.
  for (std::size_t i = list.size() - 4; i < list.size(); ++i) tail.push_back(list[i].word);
  EXPECT_THAT(tail, ElementsAre("young", "exactly30", "used", "new"));
  EXPECT_FALSE(store->isException("app", "old1"));
  EXPECT_TRUE(store->isException("app", "young"));
}

TEST_F(ExceptionStoreTest, PruningWaitsFor10000Records) {
  // 9997 fillers and the old record make 9998, one short of the threshold even after the first
  // add.
  auto store = openWith(storeFile(9997, {{"app", "old", utcTime(kStart - 31 * kDay), 1}}));
  ASSERT_FALSE(store->add("app", "new").failed());  // 9999 records: no pruning yet
  ASSERT_TRUE(recorder_.waitForWrites(1));
  EXPECT_EQ(store->list().size(), 9999u);
  ASSERT_FALSE(store->add("app", "another").failed());  // 10000
  ASSERT_TRUE(recorder_.waitForWrites(2));
  // The same size as before but for another reason: 10000 records were reached and the old one was
  // removed.
  EXPECT_EQ(store->list().size(), 9999u);
  EXPECT_FALSE(store->isException("app", "old"));
}

TEST_F(ExceptionStoreTest, PruningRunsAlsoWhenAddOnlyCountsHit) {
  // Already 10000 records after loading. Loading does not prune them; the add of a known pair
  // does, though it adds no record.
  auto store = openWith(storeFile(9999, {{"app", "old", utcTime(kStart - 31 * kDay), 1}}));
  ASSERT_FALSE(store->add("app", "filler0").failed());
  ASSERT_TRUE(recorder_.waitForWrites(1));
  EXPECT_EQ(store->list().size(), 9999u);
}

TEST_F(ExceptionStoreTest, RemovingOneOfRepeatedRecordsKeepsTheOtherFindable) {
  // Of two records with the same key the later is the indexed one. Pruning
  // it must leave the earlier reachable; pruning the earlier must not
  // unlink the later.
  auto store = openWith(storeFile(9996, {{"app", "Twice", utcTime(kStart), 5},
                                         {"APP", "twice", utcTime(kStart - 40 * kDay), 1},
                                         {"app", "again", utcTime(kStart - 40 * kDay), 1},
                                         {"app", "Again", utcTime(kStart), 7}}));
  ASSERT_FALSE(store->add("app", "new").failed());
  ASSERT_TRUE(recorder_.waitForWrites(1));
  // 10000 loaded and one added, less the two 40-day-old records with a count of 1.
  ASSERT_EQ(store->list().size(), 9999u);
  EXPECT_TRUE(store->isException("app", "TWICE"));
  EXPECT_TRUE(store->isException("app", "AGAIN"));
  const auto list = store->list();
  // Skips the very last record, "new", and takes the two before it. Their counts of 5 and 7 became
  // 6 and 8 through the lookups above, which proves that each lookup reached the surviving record.
  std::vector<LearnedException> kept(list.end() - 3, list.end() - 1);
  EXPECT_THAT(kept, ElementsAre(LearnedException{"app", "Twice", utcTime(kStart), 6},
                                LearnedException{"app", "Again", utcTime(kStart), 8}));
}

// ---- Creation through the configuration folder -----------------------------

void setEnv(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  // The last argument makes it replace a value that is already set.
  setenv(name, value.c_str(), 1);
#endif
}

void unsetEnv(const char* name) {
#ifdef _WIN32
  // In the Microsoft runtime, setting an empty value removes the variable.
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

TEST_F(ExceptionStoreTest, NewExceptionStoreUsesTheConfiguredFolder) {
  const auto folder = dir_.path() / "configured";
  setEnv("TAVO_CONFIG_DIR", fileutil::pathToUtf8(folder));
  auto opened = newExceptionStore();
  // Comes before the assertions, which may leave the test early and would then leak the setting
  // into later tests. The store has read the folder by now, as the path check shows.
  unsetEnv("TAVO_CONFIG_DIR");
  ASSERT_FALSE(opened.failed()) << opened.error.text();
  EXPECT_EQ(opened.value->path(), folder / "exceptions.json");
  ASSERT_FALSE(opened.value->add("notepad", "ghbdtn").failed());
  opened.value->close();
  EXPECT_TRUE(std::filesystem::exists(folder / "exceptions.json"));
}

// ---- Threads -----------------------------------------------------------------

// A write that stays on the disk until released, as a slow or stalled disk
// would keep it.
class HeldWriter {
 public:
  ExceptionStore::Writer writer() {
    // Reports success without touching the disk. The entry is counted and the size stored before
    // blocking, so a test can see what a stuck write was given.
    return [this](const std::filesystem::path&, const ExceptionsFile& file) {
      std::unique_lock lock(mu_);
      ++entered_;
      lastSize_ = file.entries.size();
      cv_.notify_all();
      // Waiting gives up mu_, so waitEntered(), lastSize() and release() work while the write is
      // held. Once released, the flag stays set and later writes pass straight through.
      cv_.wait(lock, [this] { return released_; });
      return Error();
    };
  }
  // True once n writes have begun; gives up after a generous time.
  bool waitEntered(int n) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, 10s, [&] { return entered_ >= n; });
  }
  void release() {
    std::lock_guard lock(mu_);
    released_ = true;
    cv_.notify_all();
  }
  std::size_t lastSize() const {
    std::lock_guard lock(mu_);
    return lastSize_;
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  int entered_ = 0;
  std::size_t lastSize_ = 0;
  bool released_ = false;
};

TEST_F(ExceptionStoreTest, LookupsAndLearningGoOnWhileWriteIsHeld) {
  writeBytes(file(), storeFile(9997, {{"app", "old", utcTime(kStart - 31 * kDay), 1}}));
  HeldWriter held;
  ExceptionStore::Options opts = options();
  opts.writer = held.writer();
  auto opened = ExceptionStore::open(opts);
  ASSERT_FALSE(opened.failed());
  ExceptionStore& store = *opened.value;
  ASSERT_FALSE(store.add("notepad", "ghbdtn").failed());
  // Makes sure the persist thread is inside the writer before the lookups begin; otherwise they
  // might run before the write and prove nothing.
  ASSERT_TRUE(held.waitEntered(1));

  // What the keyboard hook does, from another thread: look words up, learn
  // one (which reaches the pruning threshold) and look it up. The wait is
  // only a guard against a hang.
  auto hook = std::async(std::launch::async, [&store] {
    // Runs left to right and stops at the first failure. The add brings the store from 9999 to
    // 10000 records while the write is still held.
    return store.isException("notepad", "ghbdtn") && !store.isException("notepad", "hello") &&
           !store.add("notepad", "ntcn").failed() && store.isException("NOTEPAD", "NTCN");
  });
  ASSERT_EQ(hook.wait_for(60s), std::future_status::ready) << "the lookup waited for the write";
  EXPECT_TRUE(hook.get());
  // Pruning was left to the persist thread, which is still in its write
  // (a lookup would count a hit and save the record from it).
  EXPECT_EQ(store.list().size(), 10000u);
  // The held write got its own snapshot, taken before the hook's add, so it still has 9999
  // entries.
  EXPECT_EQ(held.lastSize(), 9999u);

  // Has to come before close(), which cannot finish while the persist thread is stuck in the
  // writer.
  held.release();
  store.close();
  // Once the persist thread could go on, it pruned the old record: 10000 - 1.
  EXPECT_EQ(store.list().size(), 9999u);
  EXPECT_FALSE(store.isException("app", "old"));
}

TEST_F(ExceptionStoreTest, ServesSeveralThreadsWhileWriting) {
  ExceptionStore::Options opts = options();
  // A very short delay makes writes fall in the middle of the threads' work.
  opts.persistDelay = 1ms;
  auto opened = ExceptionStore::open(opts);
  ASSERT_FALSE(opened.failed());
  ExceptionStore& store = *opened.value;

  std::vector<std::thread> threads;
  // Every thread uses its own app but the same fifty words. As forget() removes a word in all
  // apps, the threads also take away each other's records. Results are ignored, since another
  // thread may forget a word between the add and the lookup.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&store, t] {
      const std::string app = testing::numbered("app", t);
      for (int i = 0; i < 300; ++i) {
        const std::string word = testing::numbered("w", i % 50);
        (void)store.add(app, word);
        (void)store.isException(app, word);
        // Hits i = 59, 119, 179, 239 and 299, that is the words numbered 9, 19, 29, 39 and 49.
        if (i % 60 == 59) (void)store.forget(word);
        if (i % 100 == 99) (void)store.list();
      }
    });
  }
  // All changes must be finished before close(), as later ones would not be written and the
  // comparison would fail.
  for (auto& thread : threads) thread.join();
  store.close();

  const auto written = parseExceptionsFile(readBytes(file()));
  ASSERT_FALSE(written.failed());
  // Compares hit counts and times as well as words, so an update that was lost or only half
  // written would show.
  EXPECT_EQ(written.value, store.list());
}

}  // namespace
}  // namespace learn
}  // namespace tavo
