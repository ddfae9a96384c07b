// The file-system calls of the custom-dictionary watcher whose behaviour
// differs between Windows and POSIX: one status call that yields the size,
// modification time and permission bits together, the permission repair,
// and exclusive creation. One implementation file per platform.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "settings/error.h"

namespace tavo::detect::dictfile {

struct FileStatus {
  bool missing = false;  // the file (or a folder on its path) does not exist
  Error error;           // any other failure; the fields below are then unset
  // In the platform's finest unit; compared, never interpreted.
  std::int64_t modified = 0;
  std::int64_t size = 0;
  // The low nine mode bits. Windows reports 0666 for a writable file and
  // 0444 for a read-only one.
  unsigned permissions = 0;
};

FileStatus statFile(const std::filesystem::path& path);

// Permission bits 0600; on Windows, clears the read-only attribute.
Error setOwnerReadWrite(const std::filesystem::path& path);

struct CreateResult {
  Error error;
  bool alreadyExists = false;  // nothing was created or written
};

// Creates the file only if it does not exist (permission bits 0600) and
// writes the bytes. A failed write is reported before the close; otherwise
// the result of closing.
CreateResult createNewFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tavo::detect::dictfile
