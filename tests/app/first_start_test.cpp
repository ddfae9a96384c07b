// The first start for this user, remembered in the configuration folder.
#include "app/first_start.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/app_test_support.h"

namespace tavo::testing {
namespace {

class FirstStartTest : public ConfigDirTest {};

TEST_F(FirstStartTest, OnlyTheFirstStartOfFolderCountsAndTheFolderIsMade) {
  ASSERT_FALSE(fs::exists(dir_));
  EXPECT_TRUE(app::claimFirstStart(dir_));
  EXPECT_TRUE(fs::exists(dir_ / app::kFirstStartMarker));
  EXPECT_FALSE(app::claimFirstStart(dir_));
  EXPECT_FALSE(app::claimFirstStart(dir_));
  // Another user's (another folder's) first start is its own.
  EXPECT_TRUE(app::claimFirstStart(tmp_ / "other"));
}

TEST_F(FirstStartTest, MarkerThatCannotBeWrittenIsLoggedAndTheNextStartCountsAgain) {
  // A file where the folder should be: nothing can be written inside.
  writeBytes(dir_, "not a folder");
  std::vector<std::string> lines;
  logging::setSink([&lines](std::string_view line) { lines.emplace_back(line); });
  EXPECT_TRUE(app::claimFirstStart(dir_));
  EXPECT_TRUE(app::claimFirstStart(dir_));
  logging::setSink({});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("First start marker not written: "), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace tavo::testing
