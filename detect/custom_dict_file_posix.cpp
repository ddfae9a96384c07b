/*
 * Implements the dictionary's file calls on POSIX stat, chmod, open and write. Failures become an
 * Error built from errno, while a missing file is only flagged by statFile.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "detect/custom_dict_file.h"
#include "settings/native_file.h"

namespace tavo::detect::dictfile {

using fileutil::native::osError;

FileStatus statFile(const std::filesystem::path& path) {
  FileStatus status;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // ENOTDIR means a file stands where the path needs a folder, so nothing can exist there
    // either.
    if (errno == ENOENT || errno == ENOTDIR) {
      status.missing = true;
    } else {
      status.error = osError("stat", path, errno);
    }
    return status;
  }
  // Nanoseconds in one number: 2 s and 5 ns give 2,000,000,005. The cast comes first so that the
  // product is computed in 64 bits.
  status.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                    static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  status.size = static_cast<std::int64_t>(info.st_size);
  status.permissions = static_cast<unsigned>(info.st_mode) & 0777U;
  return status;
}

Error setOwnerReadWrite(const std::filesystem::path& path) {
  if (::chmod(path.c_str(), 0600) != 0) return osError("chmod", path, errno);
  return {};
}

CreateResult createNewFile(const std::filesystem::path& path, std::string_view bytes) {
  CreateResult result;
  int fd = -1;
  do {
    // O_EXCL makes the existence check and the creation one step, so no other process can create
    // the file in between.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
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
    // write may take fewer bytes than asked; the rest goes in the next round.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0) result.error = osError("close", path, errno);
  return result;
}

}  // namespace tavo::detect::dictfile
