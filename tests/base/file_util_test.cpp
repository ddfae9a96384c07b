#include "base/file_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/base/test_support.h"

namespace tavo {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

TEST(FileUtilPaths, Utf8NamesSurviveTheRoundTripAndReachTheFileSystem) {
  TempDir tmp;
  const std::string name = "настройки ✓ émoji 😀";
  const fs::path dir = tmp.path() / fileutil::pathFromUtf8(name);
  EXPECT_EQ(fileutil::pathToUtf8(fileutil::pathFromUtf8(name)), name);

  ASSERT_FALSE(fileutil::createDirs(dir).failed());
  ASSERT_FALSE(fileutil::writeFile(dir / "файл.txt", "текст").failed());
  bool listed = false;
  for (const auto& entry : fs::directory_iterator(tmp.path())) {
    listed = listed || fileutil::pathToUtf8(entry.path().filename()) == name;
  }
  EXPECT_TRUE(listed) << "the folder must carry the UTF-8 name, not a mangled one";
  EXPECT_EQ(fileutil::readFile(dir / "файл.txt").value, "текст");
}

TEST(FileUtilEnv, DistinguishesUnsetFromSetAndKeepsUtf8) {
  const std::string name = "TAVO_FILE_UTIL_TEST_VARIABLE";
  {
    testing::ScopedEnv unset(name, std::nullopt);
    EXPECT_EQ(fileutil::getEnv(name), std::nullopt);
  }
  {
    testing::ScopedEnv set(name, "C:\\Пользователи\\Ёжик");
    EXPECT_EQ(fileutil::getEnv(name), "C:\\Пользователи\\Ёжик");
  }
  EXPECT_EQ(fileutil::getEnv(name), std::nullopt);
}

TEST(FileUtilCreateDirs, CreatesMissingParentsPrivately) {
  TempDir tmp;
  const fs::path deep = tmp / "a" / "b" / "c";
  ASSERT_FALSE(fileutil::createDirs(deep).failed());
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_FALSE(fileutil::createDirs(deep).failed()) << "an existing folder is fine";
#ifndef _WIN32
  for (const fs::path& made : {tmp / "a", tmp / "a" / "b", deep}) {
    EXPECT_EQ(testing::permissionBits(made), fs::perms::owner_all) << made;
  }
#endif
}

TEST(FileUtilCreateDirs, AFileInTheWayIsAnError) {
  TempDir tmp;
  testing::writeBytes(tmp / "file", "x");
  EXPECT_TRUE(fileutil::createDirs(tmp / "file").failed());
  EXPECT_TRUE(fileutil::createDirs(tmp / "file" / "sub").failed());
  EXPECT_EQ(testing::readBytes(tmp / "file"), "x");
}

TEST(FileUtilRead, ReportsMissingFilesByKindAndOtherFailuresOtherwise) {
  TempDir tmp;
  const Result<std::string> missing = fileutil::readFile(tmp / "none");
  EXPECT_TRUE(missing.error.is(ErrorKind::notFound)) << missing.error.text();
  EXPECT_TRUE(fileutil::readFile(tmp / "no-folder" / "none").error.is(ErrorKind::notFound));

  const Result<std::string> folder = fileutil::readFile(tmp.path());
  EXPECT_TRUE(folder.failed());
  EXPECT_FALSE(folder.error.is(ErrorKind::notFound));
}

TEST(FileUtilRead, ReadsBinaryContentWholeAndHonoursTheLimit) {
  TempDir tmp;
  std::string bytes(200'000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  testing::writeBytes(tmp / "data", bytes);

  EXPECT_EQ(fileutil::readFile(tmp / "data").value, bytes);
  EXPECT_EQ(fileutil::readFile(tmp / "data", bytes.size()).value, bytes);
  const Result<std::string> tooBig = fileutil::readFile(tmp / "data", bytes.size() - 1);
  EXPECT_TRUE(tooBig.failed());
  EXPECT_TRUE(tooBig.value.empty());
}

TEST(FileUtilWrite, WritesInPlaceTruncatingLongerContent) {
  TempDir tmp;
  const fs::path file = tmp / "f";
  ASSERT_FALSE(fileutil::writeFile(file, "a much longer first content").failed());
  ASSERT_FALSE(fileutil::writeFile(file, "short").failed());
  EXPECT_EQ(testing::readBytes(file), "short");
#ifndef _WIN32
  EXPECT_EQ(testing::permissionBits(file), fs::perms::owner_read | fs::perms::owner_write);
#endif
  EXPECT_TRUE(fileutil::writeFile(tmp / "missing" / "f", "x").failed());
}

TEST(FileUtilWriteAtomic, ReplacesTheFileAndLeavesNoTemporaryBehind) {
  TempDir tmp;
  const fs::path file = tmp / "exceptions.json";
  testing::writeBytes(file, "old content that is longer");
  // A leftover of an interrupted write, open to everybody.
  testing::writeBytes(tmp / "exceptions.json.tmp", "stale");
  fs::permissions(tmp / "exceptions.json.tmp", fs::perms::all);

  ASSERT_FALSE(fileutil::writeFileAtomic(file, "new").failed());
  EXPECT_EQ(testing::readBytes(file), "new");
  EXPECT_FALSE(fs::exists(tmp / "exceptions.json.tmp"));
#ifndef _WIN32
  EXPECT_EQ(testing::permissionBits(file), fs::perms::owner_read | fs::perms::owner_write);
#endif
}

TEST(FileUtilWriteAtomic, AFailedWriteLeavesTheOldFileAlone) {
  TempDir tmp;
  const fs::path file = tmp / "f";
  testing::writeBytes(file, "old");
  // A folder where the temporary file must go makes the write fail.
  fs::create_directories(tmp / "f.tmp" / "occupied");
  EXPECT_TRUE(fileutil::writeFileAtomic(file, "new").failed());
  EXPECT_EQ(testing::readBytes(file), "old");
}

}  // namespace
}  // namespace tavo
