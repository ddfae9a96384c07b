/*
 * Wraps the Win32 file calls so that failures come back as Error values, built by osError from the
 * operation, the path and the system code. Operations other than statFile first ask injectedFault
 * whether to fail, and an injected code is reported the way a real one is. A File owns one handle
 * from open until close; its destructor also closes but drops the error, so a caller that needs to
 * know the outcome calls sync and close itself. Paths and environment values cross between UTF-8
 * and UTF-16 through toWide and fromWide.
 */
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "base/file_util.h"
#include "base/native_file.h"
#include "base/wide_text_windows.h"

namespace tavo::fileutil {

namespace native {

// The code is a parameter because the calls made while building the text could overwrite the
// thread's last error.
Error osError(std::string_view op, const std::filesystem::path& path, SystemErrorCode code) {
  std::string text(op);
  text.append(" ").append(pathToUtf8(path)).append(": ").append(systemErrorText(code));
  // The second code comes up when a parent directory is absent, so that counts as notFound too.
  const bool missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
  return Error(std::move(text), missing ? ErrorKind::notFound : ErrorKind::generic);
}

Result<File> File::open(const std::filesystem::path& path, Mode mode) {
  DWORD access = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  switch (mode) {
    case Mode::read:
      break;
    case Mode::truncate:
      access = GENERIC_WRITE;
      // OPEN_ALWAYS keeps the bytes of an existing file; SetEndOfFile below, with the file pointer
      // still at 0, cuts them off.
      disposition = OPEN_ALWAYS;
      break;
    case Mode::append:
      // Append-only access: the system puts every write at the current end,
      // even with other writers at work.
      access = FILE_APPEND_DATA | SYNCHRONIZE;
      disposition = OPEN_ALWAYS;
      break;
    case Mode::createNew:
      // Fails on any existing entry, a symbolic link included.
      access = GENERIC_WRITE;
      disposition = CREATE_NEW;
      break;
  }
  Result<File> result;
  if (std::optional<Fault> fault = injectedFault(FileOp::open, path)) {
    result.error = osError("open", path, fault->code);
    return result;
  }
  // Sharing all three rights lets others read, write, rename or delete the file while it is open
  // here.
  HANDLE handle =
      CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null, while File treats only null
  // as closed. The failure value must therefore never reach handle_.
  if (handle == INVALID_HANDLE_VALUE) {
    result.error = osError("open", path, GetLastError());
    return result;
  }
  // Emptied here rather than with CREATE_ALWAYS, which fails on hidden files
  // and resets the attributes the user gave the file.
  if (mode == Mode::truncate && !SetEndOfFile(handle)) {
    // The error is built before CloseHandle, which may change the last error code.
    result.error = osError("truncate", path, GetLastError());
    CloseHandle(handle);
    return result;
  }
  result.value.handle_ = handle;
  result.value.path_ = path;
  return result;
}

// The source gives up its handle, so its destructor finds nothing to close; otherwise both objects
// would close the same handle.
File::File(File&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
  other.handle_ = nullptr;
}

// Closes the handle held so far and drops any error from that. Without the self-check, assigning a
// File to itself would close its own file.
File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    (void)close();
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = nullptr;
  }
  return *this;
}

File::~File() {
  (void)close();
}

bool File::isOpen() const {
  return handle_ != nullptr;
}

Error File::write(std::string_view bytes) {
  if (std::optional<Fault> fault = injectedFault(FileOp::write, path_)) {
    // Writes the requested part first, so an injected failure can leave a half-written file. With
    // writtenBefore 10 and 4 bytes given, all 4 are written and the error is still returned.
    const DWORD part = static_cast<DWORD>(
        std::min<std::size_t>({fault->writtenBefore, bytes.size(), std::size_t{0x40000000}}));
    DWORD written = 0;
    if (part > 0) (void)WriteFile(handle_, bytes.data(), part, &written, nullptr);
    return osError("write", path_, fault->code);
  }
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit count, so large texts go out in pieces of at most 1 GiB: 2.5 GiB
    // takes 1, 1 and 0.5. A bare cast would turn exactly 4 GiB into 0.
    const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(handle_, bytes.data(), chunk, &written, nullptr)) {
      return osError("write", path_, GetLastError());
    }
    // Advances by what was really written, so a short write continues at the first byte left over.
    bytes.remove_prefix(written);
  }
  return {};
}

// Reads from the current position to the end; an empty file gives an empty string and no error.
Result<std::string> File::readAll(std::uint64_t maxBytes) {
  Result<std::string> result;
  if (std::optional<Fault> fault = injectedFault(FileOp::read, path_)) {
    result.error = osError("read", path_, fault->code);
    return result;
  }
  char chunk[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(handle_, chunk, sizeof chunk, &got, nullptr)) {
      // The value may still hold bytes read earlier, so only the error tells whether the text is
      // complete.
      result.error = osError("read", path_, GetLastError());
      return result;
    }
    if (got == 0) return result;
    // Checked before appending, so the value never outgrows the limit, and a file of exactly
    // maxBytes passes. With a limit of 100000 and a file of 100001 bytes, 65536 fit and the next
    // 34465 are refused.
    if (result.value.size() + got > maxBytes) {
      result.value.clear();
      result.error = Error("read " + pathToUtf8(path_) + ": file is larger than " +
                           std::to_string(maxBytes) + " bytes");
      return result;
    }
    result.value.append(chunk, got);
  }
}

// Waits until the system has passed its cached writes to the device. The flush needs write access,
// which a File opened with Mode::read lacks.
Error File::sync() {
  if (std::optional<Fault> fault = injectedFault(FileOp::sync, path_)) {
    return osError("sync", path_, fault->code);
  }
  if (!FlushFileBuffers(handle_)) return osError("sync", path_, GetLastError());
  return {};
}

Error File::close() {
  if (handle_ == nullptr) return {};
  HANDLE handle = handle_;
  // Cleared before anything can fail, so a second close, or the destructor, never closes the same
  // handle value again.
  handle_ = nullptr;
  if (std::optional<Fault> fault = injectedFault(FileOp::close, path_)) {
    // An injected failure still releases the real handle.
    CloseHandle(handle);
    return osError("close", path_, fault->code);
  }
  if (!CloseHandle(handle)) return osError("close", path_, GetLastError());
  return {};
}

// Creates only the last component; an absent parent gives a notFound error. The flag beside the
// error means the name is taken, which may be by a file rather than a directory.
MakeDirResult makeDir(const std::filesystem::path& dir) {
  if (std::optional<Fault> fault = injectedFault(FileOp::mkdir, dir)) {
    return {osError("mkdir", dir, fault->code), fault->code == ERROR_ALREADY_EXISTS};
  }
  if (CreateDirectoryW(dir.c_str(), nullptr)) return {};
  const DWORD code = GetLastError();
  return {osError("mkdir", dir, code), code == ERROR_ALREADY_EXISTS};
}

namespace {

// Antivirus, backup and sync programs open a file that has just been written
// for a moment of their own, and a rename over it is refused meanwhile.
bool heldByAnotherProgram(DWORD code) {
  // Access denied can also be a lasting refusal; replaceFile then goes through all its pauses
  // before reporting it.
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
         code == ERROR_ACCESS_DENIED;
}

// Pauses of 50, 100, 200, 400 and 800 ms: six attempts within about 1.5 s.
constexpr int kRenameAttempts = 6;
constexpr std::chrono::milliseconds kFirstRenamePause{50};

}  // namespace

// Blocks the caller during the pauses, and returns any code that heldByAnotherProgram rejects at
// once. The fault check sits inside the loop, so each attempt can be made to fail separately. A
// move to another volume fails, as copying is not allowed by the flags.
Error replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::chrono::milliseconds pause = kFirstRenamePause;
  for (int attempt = 1;; ++attempt) {
    DWORD code = ERROR_SUCCESS;
    if (std::optional<Fault> fault = injectedFault(FileOp::rename, from)) {
      code = fault->code;
    } else if (MoveFileExW(from.c_str(), to.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return {};
    } else {
      code = GetLastError();
    }
    if (!heldByAnotherProgram(code) || attempt == kRenameAttempts) {
      return osError("rename", from, code);
    }
    pauseBeforeRetry(pause);
    pause *= 2;
  }
}

// Without MOVEFILE_REPLACE_EXISTING an existing target makes this fail instead of being
// overwritten. There is a single attempt.
Error moveEntry(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::optional<Fault> fault = injectedFault(FileOp::rename, from)) {
    return osError("rename", from, fault->code);
  }
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
    return osError("rename", from, GetLastError());
  }
  return {};
}

// MOVEFILE_WRITE_THROUGH already waits until the rename is on the disk.
void syncDir(const std::filesystem::path&) {}

FileStatus statFile(const std::filesystem::path& path) {
  FileStatus status;
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info)) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
      // Absence is an answer, not a failure: error stays unset.
      status.missing = true;
    } else {
      status.error = osError("stat", path, code);
    }
    return status;
  }
  // A FILETIME counts 100 ns steps since 1601, in two 32-bit halves. The high half is widened
  // before the shift, so high 1 and low 0 give 4294967296.
  status.modified = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
      info.ftLastWriteTime.dwLowDateTime);
  status.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                          info.nFileSizeLow);
  status.permissions = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444U : 0666U;
  // Junctions and other reparse points count as links here, not just symbolic links.
  status.link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  return status;
}

// Clears the read-only attribute alone and keeps the others, such as hidden. Links are left as
// they are and reported as success.
Error setOwnerReadWrite(const std::filesystem::path& path) {
  if (std::optional<Fault> fault = injectedFault(FileOp::chmod, path)) {
    return osError("chmod", path, fault->code);
  }
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return osError("chmod", path, GetLastError());
  if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) return {};
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return {};
  if (!SetFileAttributesW(path.c_str(),
                          attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
    return osError("chmod", path, GetLastError());
  }
  return {};
}

// CREATE_NEW checks and creates in one step, so of two racing callers only one gets the file and
// the other sees alreadyExists. After a failed write the partly written file stays on disk.
CreateResult createNewFile(const std::filesystem::path& path, std::string_view bytes) {
  CreateResult result;
  if (std::optional<Fault> fault = injectedFault(FileOp::open, path)) {
    result.alreadyExists = fault->code == ERROR_FILE_EXISTS;
    result.error = osError("open", path, fault->code);
    return result;
  }
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    result.alreadyExists = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
    result.error = osError("open", path, code);
    return result;
  }
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
      result.error = osError("write", path, GetLastError());
      CloseHandle(handle);
      return result;
    }
    bytes.remove_prefix(written);
  }
  if (!CloseHandle(handle)) result.error = osError("close", path, GetLastError());
  return result;
}

}  // namespace native

std::filesystem::path pathFromUtf8(std::string_view utf8) {
  // Goes through UTF-16 because a path built from narrow characters would be read in the system's
  // code page.
  return std::filesystem::path(toWide(utf8));
}

std::string pathToUtf8(const std::filesystem::path& path) {
  return fromWide(path.native());
}

std::optional<std::string> getEnv(std::string_view name) {
  // The process environment itself, not the C runtime's copy of it, which
  // misses changes made through SetEnvironmentVariableW.
  const std::wstring key = toWide(name);
  std::wstring value(256, L'\0');
  for (;;) {
    // A length of 0 means either an empty variable or a failure. Clearing the code first keeps an
    // old ERROR_ENVVAR_NOT_FOUND from making an empty variable look unset.
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(key.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // On success the length leaves out the terminator, so it is below the buffer size. A value of
    // 300 characters first returns 301; after the resize the second call returns 300 and fits. The
    // loop also covers a value that grows between calls.
    if (length < value.size()) {
      value.resize(length);
      return fromWide(value);
    }
    value.resize(length);  // the size needed, terminator included
  }
}

}  // namespace tavo::fileutil
