/*
 * Tests the file helpers against a real temporary folder: UTF-8 paths, environment variables,
 * folder creation, reading with a limit, writing in place and the atomic write. Failures a real
 * disk will not produce on demand come from a FaultInjector installed for a scope; a test adds a
 * rule, calls the helper, then checks both the error and the bytes left on disk. The atomic write
 * fills a neighbour of the target with .tmp added to its name and renames it over the target,
 * which is why its rules name f.tmp and not f.
 */
#include "base/file_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/native_file.h"
#include "tests/base/file_faults.h"
#include "tests/base/test_support.h"

namespace tavo {
namespace {

using testing::FileFaults;
using testing::TempDir;
using FileOp = fileutil::native::FileOp;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// The system errors the faults stand for, in each platform's codes.
#ifdef _WIN32
constexpr fileutil::native::SystemErrorCode kDiskFull = 112;         // ERROR_DISK_FULL
constexpr fileutil::native::SystemErrorCode kDenied = 5;             // ERROR_ACCESS_DENIED
constexpr fileutil::native::SystemErrorCode kIoError = 1117;         // ERROR_IO_DEVICE
constexpr fileutil::native::SystemErrorCode kSharingViolation = 32;  // ERROR_SHARING_VIOLATION
constexpr fileutil::native::SystemErrorCode kOtherDevice = 17;       // ERROR_NOT_SAME_DEVICE
#else
constexpr fileutil::native::SystemErrorCode kDiskFull = ENOSPC;
constexpr fileutil::native::SystemErrorCode kDenied = EACCES;
constexpr fileutil::native::SystemErrorCode kIoError = EIO;
constexpr fileutil::native::SystemErrorCode kOtherDevice = EXDEV;
#endif

TEST(FileUtilPaths, Utf8NamesSurviveTheRoundTripAndReachTheFileSystem) {
  TempDir tmp;
  const std::string name = "настройки ✓ émoji 😀";
  const fs::path dir = tmp.path() / fileutil::pathFromUtf8(name);
  EXPECT_EQ(fileutil::pathToUtf8(fileutil::pathFromUtf8(name)), name);

  ASSERT_FALSE(fileutil::createDirs(dir).failed());
  ASSERT_FALSE(fileutil::writeFile(dir / "файл.txt", "текст").failed());
  bool listed = false;
  for (const auto& entry : fs::directory_iterator(tmp.path())) {
    // The name is compared as the file system lists it: two conversions that mangle a name in
    // matching ways would pass the round trip above but not this.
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
  // Both scopes have ended, so the variable is back to being unset.
  EXPECT_EQ(fileutil::getEnv(name), std::nullopt);
}

TEST(FileUtilCreateDirs, CreatesMissingParentsPrivately) {
  TempDir tmp;
  const fs::path deep = tmp / "a" / "b" / "c";
  ASSERT_FALSE(fileutil::createDirs(deep).failed());
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_FALSE(fileutil::createDirs(deep).failed()) << "an existing folder is fine";
#ifndef _WIN32
  // Every created level has to carry owner-only rights, not just the last one.
  for (const fs::path& made : {tmp / "a", tmp / "a" / "b", deep}) {
    EXPECT_EQ(testing::permissionBits(made), fs::perms::owner_all) << made;
  }
#endif
}

TEST(FileUtilCreateDirs, FileInTheWayIsAnError) {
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
  // A missing parent folder counts as a missing file too.
  EXPECT_TRUE(fileutil::readFile(tmp / "no-folder" / "none").error.is(ErrorKind::notFound));

  const Result<std::string> folder = fileutil::readFile(tmp.path());
  EXPECT_TRUE(folder.failed());
  EXPECT_FALSE(folder.error.is(ErrorKind::notFound));
}

TEST(FileUtilRead, ReadsBinaryContentWholeAndHonoursTheLimit) {
  TempDir tmp;
  std::string bytes(200'000, '\0');
  // As 7 is odd, i * 7 runs through all 256 byte values every 256 steps, zeros and line-break
  // bytes included, so text-mode translation or stopping at a zero would change the result.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  testing::writeBytes(tmp / "data", bytes);

  EXPECT_EQ(fileutil::readFile(tmp / "data").value, bytes);
  EXPECT_EQ(fileutil::readFile(tmp / "data", bytes.size()).value, bytes);
  // The limit is inclusive: 200000 bytes pass a limit of 200000 and fail one of 199999, and then
  // no partial content is handed out.
  const Result<std::string> tooBig = fileutil::readFile(tmp / "data", bytes.size() - 1);
  EXPECT_TRUE(tooBig.failed());
  EXPECT_TRUE(tooBig.value.empty());
}

TEST(FileUtilWrite, WritesInPlaceTruncatingLongerContent) {
  TempDir tmp;
  const fs::path file = tmp / "f";
  ASSERT_FALSE(fileutil::writeFile(file, "a much longer first content").failed());
  // Without truncation the five new bytes would leave the old tail, giving "shorth longer first
  // content".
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
  // If the leftover were reused, its open permissions would travel with the rename onto the real
  // file; the permission check below would see that.
  fs::permissions(tmp / "exceptions.json.tmp", fs::perms::all);

  ASSERT_FALSE(fileutil::writeFileAtomic(file, "new").failed());
  EXPECT_EQ(testing::readBytes(file), "new");
  EXPECT_FALSE(fs::exists(tmp / "exceptions.json.tmp"));
#ifndef _WIN32
  EXPECT_EQ(testing::permissionBits(file), fs::perms::owner_read | fs::perms::owner_write);
#endif
}

TEST(FileUtilWriteAtomic, FailedWriteLeavesTheOldFileAlone) {
  TempDir tmp;
  const fs::path file = tmp / "f";
  testing::writeBytes(file, "old");
  // A folder where the temporary file must go makes the write fail.
  fs::create_directories(tmp / "f.tmp" / "occupied");
  // The folder holds an entry, so clearing the leftover with a plain remove fails as well.
  EXPECT_TRUE(fileutil::writeFileAtomic(file, "new").failed());
  EXPECT_EQ(testing::readBytes(file), "old");
}

// Every step of the atomic write failing in turn, as a full disk, a failing
// flush or a refused rename does: the old file stays byte for byte, no
// temporary file is left, the error names the step, and the next write
// (the disk has room again) succeeds.
TEST(FileUtilWriteAtomic, FailingStepKeepsTheOldFileAndTheNextWriteSucceeds) {
  struct Case {
    const char* name;
    FileOp op;
    std::string fileName;
    fileutil::native::SystemErrorCode code;
    // Bytes let through before a write fails: 3 of the 11 in "new content" in the short-write
    // case, so a partly filled temporary file has to be cleaned up.
    std::size_t writtenBefore;
    const char* step;
  };
  const Case cases[] = {
      {"temporary file not created", FileOp::open, "f.tmp", kDenied, 0, "open "},
      {"short write, then the disk is full", FileOp::write, "f.tmp", kDiskFull, 3, "write "},
      {"disk full at once", FileOp::write, "f.tmp", kDiskFull, 0, "write "},
      {"flush to disk fails", FileOp::sync, "f.tmp", kIoError, 0, "sync "},
      {"close reports a late write error", FileOp::close, "f.tmp", kIoError, 0, "close "},
      {"rename refused", FileOp::rename, "f.tmp", kOtherDevice, 0, "rename "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const fs::path file = tmp / "f";
    testing::writeBytes(file, "old content");
    // Declared after tmp, so the injector is uninstalled before the temporary folder is removed.
    FileFaults faults;
    // One strike only: the rule is then used up, and the second write below goes through with the
    // injector still installed.
    faults.add(c.op, c.fileName, c.code, 1, c.writtenBefore);

    const Error err = fileutil::writeFileAtomic(file, "new content");
    ASSERT_TRUE(err.failed());
    // rfind with position 0 looks for the step only at the very start of the text.
    EXPECT_EQ(err.text().rfind(c.step, 0), 0U) << err.text();
    // Shows that the planned fault caused the failure, and that it was met once and not retried.
    EXPECT_EQ(faults.struck(), 1);
    EXPECT_EQ(testing::readBytes(file), "old content");
    EXPECT_FALSE(fs::exists(tmp / "f.tmp"));

    ASSERT_FALSE(fileutil::writeFileAtomic(file, "new content").failed());
    EXPECT_EQ(testing::readBytes(file), "new content");
  }
}

TEST(FileUtilRead, ReadErrorIsReportedAndNotTakenForMissingFile) {
  TempDir tmp;
  testing::writeBytes(tmp / "f", "content");
  FileFaults faults;
  // The rule is spent on the first read, so the one at the end gets the content.
  faults.add(FileOp::read, "f", kIoError, 1);
  const Result<std::string> read = fileutil::readFile(tmp / "f");
  EXPECT_TRUE(read.failed());
  EXPECT_FALSE(read.error.is(ErrorKind::notFound));
  EXPECT_TRUE(read.value.empty());
  EXPECT_EQ(fileutil::readFile(tmp / "f").value, "content");
}

#ifdef _WIN32
// Antivirus, backup and sync programs hold a freshly written file for a
// moment; the rename over it is tried again with growing pauses.
TEST(FileUtilWriteAtomic, RenameRefusedWhileTheFileIsHeldIsTriedAgain) {
  TempDir tmp;
  const fs::path file = tmp / "f";
  testing::writeBytes(file, "old");
  {
    FileFaults faults;
    // Three refusals, then the fourth attempt succeeds, which gives exactly the three pauses of
    // 50, 100 and 200 ms.
    faults.add(FileOp::rename, "f.tmp", kSharingViolation, 3);
    ASSERT_FALSE(fileutil::writeFileAtomic(file, "new").failed());
    EXPECT_EQ(testing::readBytes(file), "new");
    EXPECT_EQ(faults.pauses(), (std::vector<std::chrono::milliseconds>{
                                   std::chrono::milliseconds(50), std::chrono::milliseconds(100),
                                   std::chrono::milliseconds(200)}));
  }
  {
    // Held for good: a few attempts within about two seconds, then the error.
    FileFaults faults;
    // Without a count the rule never runs out, as fault() counts down only positive numbers.
    faults.add(FileOp::rename, "f.tmp", kSharingViolation);
    EXPECT_TRUE(fileutil::writeFileAtomic(file, "newer").failed());
    EXPECT_EQ(testing::readBytes(file), "new");
    EXPECT_FALSE(fs::exists(tmp / "f.tmp"));
    // Sums what pause() was asked for; FileFaults records the delay and does not sleep, so no
    // clock is involved.
    std::chrono::milliseconds waited{0};
    for (auto pause : faults.pauses()) waited += pause;
    EXPECT_GE(faults.struck(), 3);
    EXPECT_LE(waited, std::chrono::seconds(2));
  }
  {
    // A refusal that waiting cannot mend is reported at once.
    FileFaults faults;
    faults.add(FileOp::rename, "f.tmp", kDiskFull);
    EXPECT_TRUE(fileutil::writeFileAtomic(file, "newer").failed());
    EXPECT_EQ(faults.struck(), 1);
    EXPECT_TRUE(faults.pauses().empty());
  }
}
#else
// Plants a link where the temporary file is about to be created, as another
// user with write access to the folder could between the removal of a
// leftover and the creation.
class LinkPlanter final : public fileutil::native::FaultInjector {
 public:
  LinkPlanter(fs::path link, fs::path target) : link_(std::move(link)), target_(std::move(target)) {
    fileutil::native::setFaultInjector(this);
  }
  ~LinkPlanter() override { fileutil::native::setFaultInjector(nullptr); }
  LinkPlanter(const LinkPlanter&) = delete;
  LinkPlanter& operator=(const LinkPlanter&) = delete;

  // Injects no failure: it uses the moment before the native open to put the link there, then
  // returns nullopt so that the real open runs and meets it.
  std::optional<fileutil::native::Fault> fault(FileOp op, const fs::path& path) override {
    if (op == FileOp::open && path == link_) {
      std::error_code ec;
      // The error_code overload keeps a failed link creation from throwing through the code under
      // test.
      fs::create_symlink(target_, link_, ec);
    }
    return std::nullopt;
  }

 private:
  fs::path link_;
  fs::path target_;
};

TEST(FileUtilWriteAtomic, LinkPlantedAsTheTemporaryFileRedirectsNothing) {
  TempDir tmp;
  const fs::path file = tmp / "f";
  testing::writeBytes(file, "old");
  testing::writeBytes(tmp / "victim", "someone else's file");
  {
    // Scoped, because a planter still installed would plant the link again during the second
    // write.
    LinkPlanter planter(tmp / "f.tmp", tmp / "victim");
    // Had the open followed the link, "new" would have ended up in victim; the write has to fail
    // instead.
    EXPECT_TRUE(fileutil::writeFileAtomic(file, "new").failed());
  }
  EXPECT_EQ(testing::readBytes(tmp / "victim"), "someone else's file");
  EXPECT_EQ(testing::readBytes(file), "old");
  // The link does not block the next write, which clears it away first.
  ASSERT_FALSE(fileutil::writeFileAtomic(file, "new").failed());
  EXPECT_EQ(testing::readBytes(file), "new");
  EXPECT_EQ(testing::readBytes(tmp / "victim"), "someone else's file");
}
#endif

}  // namespace
}  // namespace tavo
