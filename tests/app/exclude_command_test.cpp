// Excluding the application in front: its errors, the saved settings, and
// the engine leaving that application alone at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "settings/config.h"
#include "tests/app/app_test_support.h"
#include "tests/engine/simulated_editor.h"
#include "tray/exclude_command.h"

namespace tavo::testing {
namespace {

using ::testing::HasSubstr;

class ExcludeTest : public ConfigDirTest {
 protected:
  void SetUp() override { editor_.start(); }
  std::string savedSettings() const { return readBytes(dir_ / "config.yaml"); }

  SimulatedEditor editor_;
};

TEST_F(ExcludeTest, AnUnknownApplicationChangesNothing) {
  EXPECT_EQ(tray::excludeApp(editor_.config, "").error.text(), "frontmost app is unknown");
  EXPECT_EQ(editor_.config.excludedApps, std::vector<std::string>{"idea"});
  EXPECT_FALSE(fs::exists(dir_ / "config.yaml"));
}

TEST_F(ExcludeTest, AddsTheAppSavesAndStopsCorrectingThere) {
  const tray::PauseResult first = tray::excludeApp(editor_.config, "notepad");
  EXPECT_FALSE(first.error.failed()) << first.error.text();
  EXPECT_EQ(first.app, "notepad");
  EXPECT_TRUE(first.added);
  EXPECT_THAT(savedSettings(), HasSubstr("    - notepad\n"));

  editor_.typeText("ghbdtn ");
  editor_.settle();
  EXPECT_EQ(editor_.text(), "ghbdtn ");

  // Already listed: not added, but saved again all the same.
  fs::remove(dir_ / "config.yaml");
  const tray::PauseResult second = tray::excludeApp(editor_.config, "notepad");
  EXPECT_FALSE(second.error.failed()) << second.error.text();
  EXPECT_FALSE(second.added);
  EXPECT_THAT(savedSettings(), HasSubstr("    - notepad\n"));
}

TEST_F(ExcludeTest, FailedSaveStillExcludesUntilTheProgramEnds) {
  // The configuration folder cannot be created below a file.
  writeBytes(tmp_ / "file", "");
  ScopedEnv blocked("TAVO_CONFIG_DIR", fileutil::pathToUtf8(tmp_ / "file" / "config"));

  const tray::PauseResult result = tray::excludeApp(editor_.config, "notepad");
  EXPECT_TRUE(result.error.failed());
  EXPECT_TRUE(result.added);
  EXPECT_EQ(result.app, "notepad");
  EXPECT_TRUE(editor_.config.isAppExcluded("notepad"));
}

}  // namespace
}  // namespace tavo::testing
