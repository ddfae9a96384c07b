/*
 * Implements the dictionary's file calls on the Win32 API, with read-only standing in for the
 * permission bits. Failures carry the GetLastError code into an Error, while a missing file is
 * only flagged by statFile.
 */
#include <windows.h>

#include <string>
#include <system_error>

#include "detect/custom_dict_file.h"
#include "settings/file_util.h"

namespace tavo::detect::dictfile {

namespace {

// The code must be a Win32 one, as system_category looks up its message. A missing file or folder
// gives the kind notFound, so callers can tell it from other failures.
Error osError(std::string_view op, const std::filesystem::path& path, DWORD code) {
  std::string text(op);
  text.append(" ").append(fileutil::pathToUtf8(path)).append(": ");
  text.append(std::error_code(static_cast<int>(code), std::system_category()).message());
  const bool missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
  return Error(std::move(text), missing ? ErrorKind::notFound : ErrorKind::generic);
}

}  // namespace

FileStatus statFile(const std::filesystem::path& path) {
  FileStatus status;
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info)) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
      status.missing = true;
    } else {
      status.error = osError("stat", path, code);
    }
    return status;
  }
  // The time comes in two 32-bit halves; the high one is widened before the shift, which would
  // otherwise lose it. High 1 and low 5 give 4,294,967,301.
  status.modified = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
      info.ftLastWriteTime.dwLowDateTime);
  status.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                          info.nFileSizeLow);
  status.permissions = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444U : 0666U;
  return status;
}

Error setOwnerReadWrite(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return osError("chmod", path, GetLastError());
  // Already writable, so the attributes are left untouched.
  if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) return {};
  if (!SetFileAttributesW(path.c_str(),
                          attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
    return osError("chmod", path, GetLastError());
  }
  return {};
}

CreateResult createNewFile(const std::filesystem::path& path, std::string_view bytes) {
  CreateResult result;
  // CREATE_NEW fails if the file exists, making check and creation one step. Others may read the
  // file while it is open, but not write to it.
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    result.alreadyExists = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
    result.error = osError("open", path, code);
    return result;
  }
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit length, so larger data goes in chunks of at most 1 GiB: 2.5 GiB
    // takes 1, 1 and 0.5.
    const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
      // The code is read before CloseHandle, which could replace it.
      result.error = osError("write", path, GetLastError());
      CloseHandle(handle);
      return result;
    }
    bytes.remove_prefix(written);
  }
  if (!CloseHandle(handle)) result.error = osError("close", path, GetLastError());
  return result;
}

}  // namespace tavo::detect::dictfile
