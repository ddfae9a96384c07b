// The operating-system layer under the file helpers and the log: an owned
// file handle and the few calls whose behaviour differs between Windows and
// POSIX. One implementation file per platform, which also implements the
// path and environment helpers of file_util.h, and native_faults.cpp for the
// faults tests inject into these calls; nothing here throws.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tavo::fileutil::native {

class File {
 public:
  enum class Mode {
    read,      // existing file, reading
    truncate,  // created (0600) or emptied, writing from the start
    // Created (0600) only where nothing is at the path yet, not even a link,
    // so a link planted in the folder cannot redirect the write.
    createNew,
    append,  // created (0600) if missing, every write lands at the end
  };

  File() = default;
  static Result<File> open(const std::filesystem::path& path, Mode mode);

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool isOpen() const;
  // Writes every byte; a short write is retried, so a line normally leaves
  // in one system call.
  Error write(std::string_view bytes);
  // Reads from the current position to the end, refusing more than maxBytes.
  Result<std::string> readAll(std::uint64_t maxBytes);
  // Forces the written bytes to the disk.
  Error sync();
  Error close();

 private:
#ifdef _WIN32
  void* handle_ = nullptr;  // HANDLE; null when closed
#else
  int fd_ = -1;
#endif
  std::filesystem::path path_;  // for error texts
};

// Creates one folder with permission bits 0700 where the platform has them.
// An existing folder is an error of its own (alreadyExists is true then).
struct MakeDirResult {
  Error error;
  bool alreadyExists = false;
};
MakeDirResult makeDir(const std::filesystem::path& dir);

// Renames from over to, replacing a file already at to.
Error replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames a file or folder to a name that does not exist yet.
Error moveEntry(const std::filesystem::path& from, const std::filesystem::path& to);

// Makes a completed rename inside dir durable where the platform needs the
// folder itself flushed for that; failures are ignored.
void syncDir(const std::filesystem::path& dir);

// What the system reports a failure with: errno on POSIX, GetLastError's
// DWORD on Windows.
#ifdef _WIN32
using SystemErrorCode = unsigned long;
#else
using SystemErrorCode = int;
#endif

// "<op> <path>: <system text>" for a failed system call; a missing file or
// folder is a notFound error.
Error osError(std::string_view op, const std::filesystem::path& path, SystemErrorCode code);

// One status call that yields the size, modification time and permission
// bits together, for watching a file for changes.
struct FileStatus {
  bool missing = false;  // the file (or a folder on its path) does not exist
  Error error;           // any other failure; the fields below are then unset
  // In the platform's finest unit; compared, never interpreted.
  std::int64_t modified = 0;
  std::int64_t size = 0;
  // The low nine mode bits. Windows reports 0666 for a writable file and
  // 0444 for a read-only one.
  unsigned permissions = 0;
  // The path is a symbolic link (the fields above describe its target).
  bool link = false;
};
FileStatus statFile(const std::filesystem::path& path);

// Permission bits 0600; on Windows, clears the read-only attribute. A
// symbolic link is left as it is, and so is its target: the file it points
// at is not this program's to change.
Error setOwnerReadWrite(const std::filesystem::path& path);

struct CreateResult {
  Error error;
  bool alreadyExists = false;  // nothing was created or written
};

// Creates the file only if it does not exist (permission bits 0600) and
// writes the bytes. A failed write is reported before the close; otherwise
// the result of closing.
CreateResult createNewFile(const std::filesystem::path& path, std::string_view bytes);

// ---- Faults on demand ---------------------------------------------------
// What a full disk, a failing flush, a file held open by another program or
// a folder without write permission does to the calls above cannot be
// arranged on a test machine reliably (root ignores permission bits). An
// installed injector decides, call by call, that one fails with a given
// system error instead; without one, a call pays one atomic load.

enum class FileOp { open, read, write, sync, close, rename, mkdir, chmod };

struct Fault {
  SystemErrorCode code = 0;
  // For a write: how many of the bytes reach the file before the error (a
  // short write that ends in, say, a full disk).
  std::size_t writtenBefore = 0;
};

class FaultInjector {
 public:
  virtual ~FaultInjector() = default;
  // The fault the call on path meets, or nullopt to let it run. Called from
  // any thread.
  virtual std::optional<Fault> fault(FileOp op, const std::filesystem::path& path) = 0;
  // Stands in for the pause between two attempts of a retried call.
  virtual void pause(std::chrono::milliseconds) {}
};

// Installs the injector (nullptr removes it). The caller keeps it alive
// until it is removed.
void setFaultInjector(FaultInjector* injector);

// The fault the installed injector picks for the call, if any.
std::optional<Fault> injectedFault(FileOp op, const std::filesystem::path& path);

// Sleeps before a retry, or lets the installed injector stand in for it.
void pauseBeforeRetry(std::chrono::milliseconds delay);

}  // namespace tavo::fileutil::native
