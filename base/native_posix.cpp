/*
 * Turns file operations into POSIX system calls and their errno values into Error results.
 * Operations such as open, write and rename first ask injectedFault, and a fault takes the same
 * way out through osError as a real failure. A File gets its descriptor from File::open, hands it
 * on by move and gives it up in close, at the latest in the destructor, where a failure goes
 * unreported; a caller that must know whether its data arrived calls sync and close itself.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>

#include "base/file_util.h"
#include "base/native_file.h"

namespace tavo::fileutil {

namespace native {

Error osError(std::string_view op, const std::filesystem::path& path, int err) {
  std::string text(op);
  text.append(" ").append(path.native()).append(": ");
  text.append(std::generic_category().message(err));
  // Only ENOENT becomes notFound. createDirs relies on this: mkdir of a/b without a gives ENOENT,
  // which tells it to create a first.
  return Error(std::move(text), err == ENOENT ? ErrorKind::notFound : ErrorKind::generic);
}

Result<File> File::open(const std::filesystem::path& path, Mode mode) {
  // Close-on-exec keeps a program started by this process from inheriting the descriptor.
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::read:
      flags |= O_RDONLY;
      break;
    case Mode::truncate:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case Mode::append:
      flags |= O_WRONLY | O_CREAT | O_APPEND;
      break;
    case Mode::createNew:
      flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
      break;
  }
  Result<File> result;
  if (std::optional<Fault> fault = injectedFault(FileOp::open, path)) {
    result.error = osError("open", path, fault->code);
    return result;
  }
  int fd = -1;
  do {
    // The mode counts only when the call creates the file; an existing one keeps its permission
    // bits. A signal can interrupt the open, which is then simply repeated.
    fd = ::open(path.c_str(), flags, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    result.error = osError("open", path, errno);
    return result;
  }
  result.value.fd_ = fd;
  result.value.path_ = path;
  return result;
}

File::File(File&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
  // The source must let go of the descriptor, or both destructors would close the same number.
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  // Without this check a self-move would close the file it is meant to keep.
  if (this != &other) {
    (void)close();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  (void)close();
}

bool File::isOpen() const {
  return fd_ >= 0;
}

Error File::write(std::string_view bytes) {
  if (std::optional<Fault> fault = injectedFault(FileOp::write, path_)) {
    // The cap keeps the write inside the buffer: with writtenBefore 10 and 4 bytes given, 4 are
    // written and the error is still returned.
    const std::size_t part = std::min(fault->writtenBefore, bytes.size());
    if (part > 0) (void)::write(fd_, bytes.data(), part);
    return osError("write", path_, fault->code);
  }
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return osError("write", path_, errno);
    }
    // After a short write only the rest is sent: if 60 of 100 bytes went out, the next round
    // writes the remaining 40. Bytes written before an error stay in the file.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<std::string> File::readAll(std::uint64_t maxBytes) {
  Result<std::string> result;
  if (std::optional<Fault> fault = injectedFault(FileOp::read, path_)) {
    result.error = osError("read", path_, fault->code);
    return result;
  }
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      result.error = osError("read", path_, errno);
      return result;
    }
    if (n == 0) return result;
    // Checked before appending, so the result never grows past the limit. With maxBytes 10, a file
    // of 10 bytes passes, while 11 bytes give an error and an empty value.
    if (result.value.size() + static_cast<std::uint64_t>(n) > maxBytes) {
      result.value.clear();
      result.error = Error("read " + path_.native() + ": file is larger than " +
                           std::to_string(maxBytes) + " bytes");
      return result;
    }
    result.value.append(chunk, static_cast<std::size_t>(n));
  }
}

Error File::sync() {
  if (std::optional<Fault> fault = injectedFault(FileOp::sync, path_)) {
    return osError("sync", path_, fault->code);
  }
  if (::fsync(fd_) != 0) return osError("sync", path_, errno);
  return {};
}

Error File::close() {
  if (fd_ < 0) return {};
  const int fd = fd_;
  // Cleared before the system call, so that a later close, the destructor's included, does nothing
  // even if this one fails.
  fd_ = -1;
  if (std::optional<Fault> fault = injectedFault(FileOp::close, path_)) {
    ::close(fd);
    return osError("close", path_, fault->code);
  }
  // POSIX leaves the descriptor closed even when close reports EINTR, so a
  // retry could close a descriptor another thread has just been given.
  if (::close(fd) != 0 && errno != EINTR) return osError("close", path_, errno);
  return {};
}

MakeDirResult makeDir(const std::filesystem::path& dir) {
  // Created with 0700 in the one call, so the folder is never more open
  // than that, not even for a moment.
  if (std::optional<Fault> fault = injectedFault(FileOp::mkdir, dir)) {
    return {osError("mkdir", dir, fault->code), fault->code == EEXIST};
  }
  if (::mkdir(dir.c_str(), 0700) == 0) return {};
  // Saved first, because building the error text may change errno before it is compared with
  // EEXIST.
  const int err = errno;
  return {osError("mkdir", dir, err), err == EEXIST};
}

Error replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::optional<Fault> fault = injectedFault(FileOp::rename, from)) {
    return osError("rename", from, fault->code);
  }
  // The rename swaps the name in one step, so a reader opening the target finds either the old
  // file or the new one. The error text names the source path.
  if (::rename(from.c_str(), to.c_str()) != 0) return osError("rename", from, errno);
  return {};
}

Error moveEntry(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef RENAME_NOREPLACE
  // The caller has checked that to is free; refusing to replace closes the
  // gap between that check and the rename.
  if (std::optional<Fault> fault = injectedFault(FileOp::rename, from)) {
    return osError("rename", from, fault->code);
  }
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // EINVAL and ENOSYS mean the refusing rename is not supported here. Other errors end the move,
  // among them EEXIST when something has appeared at the target.
  if (errno != EINVAL && errno != ENOSYS) return osError("rename", from, errno);
    // The file system cannot refuse; a plain rename is the best left.
#endif
  return replaceFile(from, to);
}

void syncDir(const std::filesystem::path& dir) {
  // The parent path of a bare name such as settings.json is empty and stands for the current
  // folder.
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

FileStatus statFile(const std::filesystem::path& path) {
  FileStatus status;
  struct stat info {};
  // Asked separately because stat follows links. A link whose target is gone is thus reported with
  // both link and missing set.
  status.link = ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
  if (::stat(path.c_str(), &info) != 0) {
    // ENOTDIR arises when a parent in the path is a regular file, so nothing can exist below it.
    if (errno == ENOENT || errno == ENOTDIR) {
      status.missing = true;
    } else {
      status.error = osError("stat", path, errno);
    }
    return status;
  }
  // Whole nanoseconds: 2 s and 5 ns become 2000000005, so two changes within one second can still
  // differ.
  status.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                    static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  status.size = static_cast<std::int64_t>(info.st_size);
  // Drops the file type and the special bits: 0100644 becomes 0644.
  status.permissions = static_cast<unsigned>(info.st_mode) & 0777U;
  return status;
}

Error setOwnerReadWrite(const std::filesystem::path& path) {
  if (std::optional<Fault> fault = injectedFault(FileOp::chmod, path)) {
    return osError("chmod", path, fault->code);
  }
  // One call that refuses to follow a link: checking first and changing
  // afterwards would leave room for a link to take the file's place.
  if (::fchmodat(AT_FDCWD, path.c_str(), 0600, AT_SYMLINK_NOFOLLOW) == 0) return {};
  // Kept because the lstat below may overwrite errno, and a path that is no link must report the
  // original failure.
  const int err = errno;
  if (err == EOPNOTSUPP || err == ENOTSUP) {
    // The path is a link (links carry no mode of their own here).
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) return {};
  }
  return osError("chmod", path, err);
}

CreateResult createNewFile(const std::filesystem::path& path, std::string_view bytes) {
  CreateResult result;
  if (std::optional<Fault> fault = injectedFault(FileOp::open, path)) {
    result.alreadyExists = fault->code == EEXIST;
    result.error = osError("open", path, fault->code);
    return result;
  }
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // Read before osError can disturb errno. A link at the path, even a dangling one, also gives
    // EEXIST, since O_EXCL does not follow it.
    result.alreadyExists = errno == EEXIST;
    result.error = osError("open", path, errno);
    return result;
  }
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.error = osError("write", path, errno);
      ::close(fd);
      return result;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0) result.error = osError("close", path, errno);
  return result;
}

}  // namespace native

std::filesystem::path pathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(utf8);
}

std::string pathToUtf8(const std::filesystem::path& path) {
  return path.native();
}

std::optional<std::string> getEnv(std::string_view name) {
  // getenv needs a terminating null character, which a string_view does not promise.
  const std::string key(name);
  const char* value = std::getenv(key.c_str());
  // A variable set to nothing yields an empty string, not nullopt.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace tavo::fileutil
