#include "app/custom_dict_watcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "detect/detector.h"
#include "detect/dictionary/custom_dict_file.h"
#include "tests/base/config_env.h"
#include "tests/base/test_support.h"
#include "tests/detect/test_dicts.h"

namespace tavo::app {
namespace {

using detect::customDictPath;
using detect::Detector;
using detect::ensureCustomDictFile;
using detect::kDefaultCustomDictText;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tavo::testing::permissionBits;
using tavo::testing::ScopedEnv;
using tavo::testing::TempDir;
using tavo::testing::writeBytes;

// Every log line, from any thread.
class LogLines {
 public:
  LogLines() {
    logging::setSink([this](std::string_view line) {
      const std::lock_guard lock(mu_);
      lines_.emplace_back(line);
    });
  }
  ~LogLines() { logging::setSink({}); }
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  int count(std::string_view text) const {
    const std::lock_guard lock(mu_);
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const auto& line) {
      return line.find(text) != std::string::npos;
    }));
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
};

// Polls until the condition holds; false if it never does. The limit only
// keeps a broken watcher from hanging the test.
bool eventually(const std::function<bool()>& condition) {
  const auto giveUp = std::chrono::steady_clock::now() + 20s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Polls that happen only when the test lets them. poll(n) waits until the
// first reload is done, lets n more polls run and waits until the thread
// is back to waiting after them.
class SteppedPolls final : public PollWait {
 public:
  void wait(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
            std::chrono::milliseconds, const std::function<bool()>& stopRequested) override {
    {
      const std::lock_guard guard(mu_);
      ++waits_;
    }
    changed_.notify_all();
    for (;;) {
      if (stopRequested()) return;
      {
        const std::lock_guard guard(mu_);
        if (permits_ > 0) {
          --permits_;
          return;
        }
      }
      // Real time only lets the thread look again; no outcome depends on it.
      cv.wait_for(lock, 1ms);
    }
  }

  bool poll(int n = 1) {
    std::unique_lock guard(mu_);
    if (!changed_.wait_for(guard, 20s, [&] { return waits_ >= 1; })) return false;
    permits_ += n;
    const int target = waits_ + n;
    return changed_.wait_for(guard, 20s, [&] { return waits_ >= target; });
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  int waits_ = 0;
  int permits_ = 0;
};

// The custom word the detector converts ghtdtl or vtldtl to, if any: the
// test lists know neither превед nor медвед.
std::string customConversion(Detector& detector, std::string_view typed) {
  return detector.checkWithTrailingPunct(typed).converted;
}

constexpr std::string_view kPreved = "превед\n";
constexpr std::string_view kMedved = "медвед\n";  // as many bytes as kPreved

class CustomDictFileTest : public ::testing::Test {
 protected:
  // A modification time well away from now, in whole seconds, so that every
  // platform stores it exactly.
  void setModified(int secondsLater) {
    fs::last_write_time(
        file_,
        fs::file_time_type(std::chrono::floor<std::chrono::seconds>(base_.time_since_epoch())) +
            std::chrono::seconds(secondsLater));
  }

  TempDir tmp_;
  const fs::path file_ = tmp_ / "custom_dict.txt";
  Detector detector_{detect::testing::testRussianDict(), detect::testing::testEnglishDict()};
  LogLines log_;

 private:
  const fs::file_time_type base_ = fs::file_time_type::clock::now() - 1h;
};

TEST_F(CustomDictFileTest, ReloadPublishesTheWordsAndRepairsPermissions) {
  writeBytes(file_, "Превед\r\n# comment\n\xEF\xBB\xBFkubernetes\r\nbad\xFF\n");
  fs::permissions(file_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  CustomDictReloader reloader(file_, detector_);
  reloader.reload();

  EXPECT_EQ(log_.count("custom dict: 3 words loaded"), 1);
  EXPECT_EQ(customConversion(detector_, "ghtdtl"), "превед");
  // The byte-order mark stays part of the first line, which then matches
  // nothing.
  EXPECT_FALSE(detector_.checkWithTrailingPunct("лгиуктуеуы").wrong);
  EXPECT_NE(permissionBits(file_) & fs::perms::owner_write, fs::perms::none);
#ifndef _WIN32
  EXPECT_EQ(permissionBits(file_), fs::perms::owner_read | fs::perms::owner_write);
#endif

  // Unchanged: nothing read, nothing logged.
  reloader.reload();
  EXPECT_EQ(log_.count("words loaded"), 1);
}

TEST_F(CustomDictFileTest, RemovalPublishesAnEmptySetOnceAndRecreationLoadsAgain) {
  CustomDictReloader reloader(file_, detector_);
  reloader.reload();  // no file, nothing loaded yet: nothing to report
  EXPECT_EQ(log_.count("custom dict:"), 0);

  writeBytes(file_, kPreved);
  reloader.reload();
  ASSERT_EQ(customConversion(detector_, "ghtdtl"), "превед");

  fs::remove(file_);
  reloader.reload();
  reloader.reload();
  EXPECT_EQ(log_.count("custom dict: file removed, 0 words"), 1);
  EXPECT_FALSE(detector_.checkWithTrailingPunct("ghtdtl").wrong);

  writeBytes(file_, kPreved);
  reloader.reload();
  EXPECT_EQ(customConversion(detector_, "ghtdtl"), "превед");
  EXPECT_EQ(log_.count("custom dict: 1 words loaded"), 2);
}

TEST_F(CustomDictFileTest, ChangesAreSeenThroughTimeOrSize) {
  writeBytes(file_, kPreved);
  setModified(0);
  CustomDictReloader reloader(file_, detector_);
  reloader.reload();
  ASSERT_EQ(customConversion(detector_, "ghtdtl"), "превед");

  // Same size and the same time: taken for the file already loaded.
  writeBytes(file_, kMedved);
  setModified(0);
  reloader.reload();
  EXPECT_EQ(customConversion(detector_, "ghtdtl"), "превед");

  // Same size, new time.
  setModified(2);
  reloader.reload();
  EXPECT_EQ(customConversion(detector_, "vtldtl"), "медвед");
  EXPECT_FALSE(detector_.checkWithTrailingPunct("ghtdtl").wrong);

  // Same time, new size.
  writeBytes(file_, "превед\nмедвед\n");
  setModified(2);
  reloader.reload();
  EXPECT_EQ(customConversion(detector_, "ghtdtl"), "превед");
}

TEST_F(CustomDictFileTest, UnreadableOrOversizedFileKeepsThePreviousWords) {
  writeBytes(file_, kPreved);
  CustomDictReloader reloader(file_, detector_);
  reloader.reload();
  ASSERT_EQ(customConversion(detector_, "ghtdtl"), "превед");

  // A folder in the file's place has a status but cannot be read.
  fs::remove(file_);
  fs::create_directory(file_);
  reloader.reload();
  EXPECT_EQ(customConversion(detector_, "ghtdtl"), "превед");
  EXPECT_EQ(log_.count("custom dict: file removed"), 0);
  fs::remove(file_);

  // 100 MB (sparse where the file system allows): refused once, not read.
  writeBytes(file_, kMedved);
  fs::resize_file(file_, 100 * 1024 * 1024);
  reloader.reload();
  reloader.reload();
  EXPECT_EQ(customConversion(detector_, "ghtdtl"), "превед");
  EXPECT_EQ(log_.count("file too large (104857600 bytes"), 1);

  // Loaded again as soon as it is readable and of a sensible size.
  writeBytes(file_, kMedved);
  reloader.reload();
  EXPECT_EQ(customConversion(detector_, "vtldtl"), "медвед");
}

TEST_F(CustomDictFileTest, EnsureCreatesTheDefaultFileOnceAndRepairsPermissions) {
  const fs::path nested = tmp_ / "a" / "b" / "custom_dict.txt";
  ASSERT_FALSE(ensureCustomDictFile(nested).failed());
  EXPECT_EQ(tavo::testing::readBytes(nested), kDefaultCustomDictText);
#ifndef _WIN32
  EXPECT_EQ(permissionBits(nested), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(permissionBits(nested.parent_path()), fs::perms::owner_all);
#endif

  // The default file holds only comments: no custom words.
  CustomDictReloader reloader(nested, detector_);
  reloader.reload();
  EXPECT_EQ(log_.count("custom dict: 0 words loaded"), 1);

  // An existing file keeps its content and gets its permissions back.
  writeBytes(nested, kPreved);
  fs::permissions(nested, fs::perms::owner_read);
  ASSERT_FALSE(ensureCustomDictFile(nested).failed());
  EXPECT_EQ(tavo::testing::readBytes(nested), kPreved);
  EXPECT_NE(permissionBits(nested) & fs::perms::owner_write, fs::perms::none);

  // A file where the folder should be.
  writeBytes(tmp_ / "plain", "x");
  EXPECT_TRUE(ensureCustomDictFile(tmp_ / "plain" / "custom_dict.txt").failed());
}

TEST_F(CustomDictFileTest, WatcherFollowsEditsUntilStopped) {
  writeBytes(file_, kPreved);
  SteppedPolls polls;
  CustomDictStop stop = startCustomDictWatcher(file_, detector_, 1s, polls);
  ASSERT_TRUE(polls.poll(0));  // the first reload, at once
  EXPECT_EQ(customConversion(detector_, "ghtdtl"), "превед");

  writeBytes(file_, kMedved);
  setModified(5);
  EXPECT_EQ(customConversion(detector_, "vtldtl"), "") << "seen before the next poll";
  ASSERT_TRUE(polls.poll());
  EXPECT_EQ(customConversion(detector_, "vtldtl"), "медвед");

  fs::remove(file_);
  ASSERT_TRUE(polls.poll());
  EXPECT_FALSE(detector_.checkWithTrailingPunct("vtldtl").wrong);
  ASSERT_TRUE(polls.poll(3));
  stop();
  EXPECT_EQ(log_.count("custom dict: file removed, 0 words"), 1);
  EXPECT_EQ(log_.count("words loaded"), 2);

  // Nothing polls any more: the thread has ended.
  writeBytes(file_, kPreved);
  EXPECT_FALSE(polls.poll());
  EXPECT_FALSE(detector_.checkWithTrailingPunct("ghtdtl").wrong);
}

#ifndef _WIN32
// custom_dict.txt may be a link to a file kept elsewhere (dotfiles); that
// file's permissions are its owner's business. A configured folder that
// exists keeps its own: it may be shared on purpose.
TEST_F(CustomDictFileTest, NeitherLinksTargetNorAnExistingFolderGetsItsPermissionsChanged) {
  const fs::path shared = tmp_ / "shared";
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  const fs::path target = tmp_ / "dotfiles-custom.txt";
  writeBytes(target, kPreved);
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
  const fs::path link = shared / "custom_dict.txt";
  fs::create_symlink(target, link);
  const fs::perms targetBits = permissionBits(target);
  const fs::perms folderBits = permissionBits(shared);

  ASSERT_FALSE(ensureCustomDictFile(link).failed());
  CustomDictReloader reloader(link, detector_);
  reloader.reload();
  reloader.reload();
  EXPECT_EQ(customConversion(detector_, "ghtdtl"), "превед");
  EXPECT_EQ(permissionBits(target), targetBits);
  EXPECT_EQ(permissionBits(shared), folderBits);
  EXPECT_EQ(log_.count("chmod"), 0);

  // A plain file in that folder is put right, the folder still not.
  fs::remove(link);
  writeBytes(link, kMedved);
  fs::permissions(link, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  ASSERT_FALSE(ensureCustomDictFile(link).failed());
  EXPECT_EQ(permissionBits(link), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(permissionBits(shared), folderBits);
}
#endif

// The thread waits an hour between polls; the stop wakes it, and later
// calls, also through copies, return at once.
TEST_F(CustomDictFileTest, StopWakesTheWatcherAndMayBeRepeated) {
  writeBytes(file_, kPreved);
  CustomDictStop stop = startCustomDictWatcher(file_, detector_, 1h);
  ASSERT_TRUE(eventually([&] { return log_.count("words loaded") == 1; }));
  const CustomDictStop copy = stop;
  stop();
  stop();
  copy();
}

using CustomDictionaryTest = CustomDictFileTest;

TEST_F(CustomDictionaryTest, StartCreatesTheFileInTheConfigFolderAndRunsItsWatcher) {
  const ScopedEnv configDir("TAVO_CONFIG_DIR", fileutil::pathToUtf8(tmp_ / "cfg"));
  const CustomDictStop stop = startCustomDictionary(detector_);
  ASSERT_TRUE(stop);
  const fs::path expected = tmp_ / "cfg" / "custom_dict.txt";
  Result<fs::path> path = customDictPath();
  ASSERT_FALSE(path.failed());
  EXPECT_EQ(path.value, expected);
  EXPECT_EQ(tavo::testing::readBytes(expected), kDefaultCustomDictText);
  EXPECT_TRUE(eventually([&] { return log_.count("custom dict: 0 words loaded") == 1; }));

  stop();
  stop();
  EXPECT_EQ(log_.count("words loaded"), 1);  // only one watcher ever ran
}

TEST_F(CustomDictionaryTest, StartWithoutFolderOrFileOnlyLogs) {
  {
    const ScopedEnv tavoDir("TAVO_CONFIG_DIR", std::nullopt);
    const ScopedEnv verrelDir("VERREL_CONFIG_DIR", std::nullopt);
    const ScopedEnv home(tavo::testing::kHomeVariable, std::nullopt);
    EXPECT_FALSE(startCustomDictionary(detector_));
    EXPECT_EQ(log_.count("custom dict: config dir unavailable: "), 1);
  }
  writeBytes(tmp_ / "plain", "x");
  const ScopedEnv configDir("TAVO_CONFIG_DIR", fileutil::pathToUtf8(tmp_ / "plain" / "cfg"));
  EXPECT_FALSE(startCustomDictionary(detector_));
  EXPECT_EQ(log_.count("custom dict: cannot create file: "), 1);
  EXPECT_EQ(log_.count("words loaded"), 0);
}

}  // namespace
}  // namespace tavo::app
