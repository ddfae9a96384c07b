/*
 * Pins down how the configuration folder is found and how the older Verrel folder is carried over
 * into Tavo. defaultConfigDir takes an override variable first, then a base folder from the
 * environment, and only without an override does it run the migration, which migrateConfigDir also
 * offers on its own. The tests build a file tree under the fixture's temporary folder, resolve,
 * and then read the tree back to see what moved and what stayed. Resolving may move files but does
 * not create the Tavo folder when there is nothing to move.
 */
#include "base/config_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/base/config_env.h"

namespace tavo::settings {
namespace {

namespace fs = std::filesystem;
using testing::readBytes;
using testing::writeBytes;

class ConfigDirTest : public testing::ConfigEnvTest {};

TEST_F(ConfigDirTest, OverridesAreReturnedUnchangedWithoutMigration) {
  // Planted so that a migration would have something to move; the checks after the loop find it
  // still in place.
  writeBytes(legacyWithFile("config.yaml"), "legacy");
  struct Case {
    std::optional<std::string> tavo;
    std::optional<std::string> verrel;
    std::string expected;
  };
  const std::string missing = fileutil::pathToUtf8(tmp_ / "does" / "not" / "exist");
  const Case cases[] = {
      {missing, std::nullopt, missing},
      {"relative/dir", "other", "relative/dir"},
      {std::nullopt, "verrel dir", "verrel dir"},
#ifndef _WIN32
      // Windows has no empty environment variables; setting one removes it.
      {"", "verrel dir", "verrel dir"},
#endif
  };
  for (const Case& c : cases) {
    // TAVO_CONFIG_DIR is tried before VERREL_CONFIG_DIR: relative/dir beats other, and an unset
    // first variable, or an empty one outside Windows, lets verrel dir through.
    testing::ScopedEnv tavo("TAVO_CONFIG_DIR", c.tavo);
    testing::ScopedEnv verrel("VERREL_CONFIG_DIR", c.verrel);
    const Result<fs::path> dir = defaultConfigDir();
    ASSERT_FALSE(dir.failed()) << dir.error.text();
    EXPECT_EQ(fileutil::pathToUtf8(dir.value), c.expected);
  }
  EXPECT_FALSE(fs::exists(missing)) << "resolving creates nothing";
  EXPECT_TRUE(fs::exists(appData_ / "Verrel" / "config.yaml")) << "no migration with an override";
  EXPECT_FALSE(fs::exists(appData_ / "Tavo"));
}

TEST_F(ConfigDirTest, AppDataOrTheProfileFolderIsTheBase) {
  {
    // With APPDATA unset the base is built from the home folder; the scope's end puts the variable
    // back for the second half.
    testing::ScopedEnv noAppData("APPDATA", std::nullopt);
    const Result<fs::path> dir = defaultConfigDir();
    ASSERT_FALSE(dir.failed()) << dir.error.text();
    EXPECT_EQ(dir.value, home_ / "AppData" / "Roaming" / "Tavo");
  }
  const Result<fs::path> dir = defaultConfigDir();
  ASSERT_FALSE(dir.failed()) << dir.error.text();
  EXPECT_EQ(dir.value, appData_ / "Tavo");
  EXPECT_EQ(configPath(), appData_ / "Tavo" / "config.yaml");
  EXPECT_FALSE(fs::exists(appData_ / "Tavo")) << "resolving creates nothing";
}

TEST_F(ConfigDirTest, WithoutHomeFolderResolutionFailsAndTheSettingsPathIsRelative) {
  testing::ScopedEnv noHome(testing::kHomeVariable, std::nullopt);
  // APPDATA alone is not enough: the home folder comes first.
  const Result<fs::path> dir = defaultConfigDir();
  EXPECT_TRUE(dir.failed());
  EXPECT_THAT(dir.error.text(), ::testing::HasSubstr(testing::kHomeVariable));
  // configPath has no error to return, so without a home folder it answers with a path relative to
  // the working directory.
  EXPECT_EQ(configPath(), fs::path("Library") / "Application Support" / "Tavo" / "config.yaml");
}

TEST_F(ConfigDirTest, LegacyFolderAloneIsRenamedWhole) {
  writeBytes(legacyWithFile("config.yaml"), "legacy settings");
  writeBytes(legacyWithFile("exceptions.json"), "{}");
  // A nested folder shows that the move takes the whole tree, not just the files at the top.
  fs::create_directories(appData_ / "Verrel" / "sub");
  writeBytes(appData_ / "Verrel" / "sub" / "inner", "inner");

  const Result<fs::path> dir = defaultConfigDir();
  ASSERT_FALSE(dir.failed());
  EXPECT_FALSE(fs::exists(appData_ / "Verrel"));
  EXPECT_EQ(readBytes(dir.value / "config.yaml"), "legacy settings");
  EXPECT_EQ(readBytes(dir.value / "exceptions.json"), "{}");
  EXPECT_EQ(readBytes(dir.value / "sub" / "inner"), "inner");

  // A second resolution finds nothing left to do.
  EXPECT_EQ(defaultConfigDir().value, dir.value);
  EXPECT_EQ(readBytes(dir.value / "config.yaml"), "legacy settings");
}

TEST_F(ConfigDirTest, BothFoldersMergeWithoutReplacingAnything) {
  const fs::path tavoDir = appData_ / "Tavo";
  // The Tavo folder already exists, so the legacy one cannot simply be renamed; entries move one
  // by one, and of the three only exceptions.json has a free name.
  fs::create_directories(tavoDir);
  writeBytes(tavoDir / "config.yaml", "new settings");
  writeBytes(legacyWithFile("config.yaml"), "legacy settings");
  writeBytes(legacyWithFile("exceptions.json"), "legacy exceptions");
  writeBytes(legacyWithFile("custom_dict.txt"), "legacy words");
  fs::create_directories(tavoDir / "custom_dict.txt");  // even a folder of the same name wins

  ASSERT_FALSE(defaultConfigDir().failed());
  EXPECT_EQ(readBytes(tavoDir / "config.yaml"), "new settings");
  EXPECT_EQ(readBytes(appData_ / "Verrel" / "config.yaml"), "legacy settings");
  EXPECT_EQ(readBytes(tavoDir / "exceptions.json"), "legacy exceptions");
  EXPECT_FALSE(fs::exists(appData_ / "Verrel" / "exceptions.json"));
  EXPECT_TRUE(fs::is_directory(tavoDir / "custom_dict.txt"));
  EXPECT_EQ(readBytes(appData_ / "Verrel" / "custom_dict.txt"), "legacy words");
  EXPECT_TRUE(fs::is_directory(appData_ / "Verrel")) << "the legacy folder itself stays";
}

TEST_F(ConfigDirTest, MigrationIgnoresWhatItCannotUse) {
  // A file named like the legacy folder is not a folder to merge.
  writeBytes(appData_ / "Verrel", "not a folder");
  ASSERT_FALSE(defaultConfigDir().failed());
  EXPECT_FALSE(fs::exists(appData_ / "Tavo"));
  EXPECT_EQ(readBytes(appData_ / "Verrel"), "not a folder");

  // Nothing to migrate from, or into a file: no failure, nothing touched.
  migrateConfigDir(tmp_ / "absent", tmp_ / "also-absent");
  EXPECT_FALSE(fs::exists(tmp_ / "also-absent"));
  // The plain file has to go first, or legacyWithFile could not create a folder under that name.
  fs::remove(appData_ / "Verrel");
  writeBytes(legacyWithFile("config.yaml"), "legacy");
  writeBytes(appData_ / "Tavo", "a file where the folder belongs");
  migrateConfigDir(appData_ / "Verrel", appData_ / "Tavo");
  EXPECT_EQ(readBytes(appData_ / "Tavo"), "a file where the folder belongs");
  EXPECT_EQ(readBytes(appData_ / "Verrel" / "config.yaml"), "legacy");
}

#ifndef _WIN32
TEST_F(ConfigDirTest, DanglingLinkInTheFolderIsNotReplaced) {
  const fs::path tavoDir = appData_ / "Tavo";
  fs::create_directories(tavoDir);
  // The target does not exist, so fs::exists, which follows links, would call the name free; the
  // migration has to look at the link itself to leave it alone.
  fs::create_symlink(tmp_ / "elsewhere" / "config.yaml", tavoDir / "config.yaml");
  writeBytes(legacyWithFile("config.yaml"), "legacy");

  migrateConfigDir(appData_ / "Verrel", tavoDir);
  EXPECT_TRUE(fs::is_symlink(tavoDir / "config.yaml"));
  EXPECT_EQ(readBytes(appData_ / "Verrel" / "config.yaml"), "legacy");
}
#endif

}  // namespace
}  // namespace tavo::settings
