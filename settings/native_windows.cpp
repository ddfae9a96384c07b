/*
 * Implements file, directory, path and environment access on the Win32 wide-character API,
 * converting between UTF-8 and UTF-16 at the boundary. A File owns one handle from open until
 * close, a move or destruction, and a null handle_ marks it as closed. Failed system calls on
 * files and directories become Error values through osError, which needs the code from
 * GetLastError before another call can overwrite it.
 */
#include <windows.h>

#include <string>

#include "settings/file_util.h"
#include "settings/native_file.h"
#include "unicode/utf8.h"

namespace tavo::fileutil {

namespace {

std::wstring toWide(std::string_view utf8) {
  // wchar_t is 16 bits wide on Windows, so the UTF-16 units can be copied one for one.
  const std::u16string u16 = utf8::toUtf16(utf8);
  return std::wstring(u16.begin(), u16.end());
}

std::string fromWide(std::wstring_view wide) {
  const std::u16string u16(wide.begin(), wide.end());
  return utf8::fromUtf16(u16);
}

// The system's own text for the error code, without its trailing line break.
std::string systemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system stores a pointer to its own buffer through the cast argument,
  // and that buffer has to be released with LocalFree. IGNORE_INSERTS is needed because no
  // arguments are passed for placeholders such as %1 in the message.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr) {
    text = fromWide(std::wstring_view(buffer, length));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '.')) {
      text.pop_back();
    }
  }
  if (buffer != nullptr) LocalFree(buffer);
  if (text.empty()) text = "error " + std::to_string(code);
  return text;
}

Error osError(std::string_view op, const std::filesystem::path& path, DWORD code) {
  std::string text(op);
  text.append(" ").append(pathToUtf8(path)).append(": ").append(systemMessage(code));
  // A missing file and a missing parent folder both count as notFound, so callers can tell absence
  // from other failures.
  const bool missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
  return Error(std::move(text), missing ? ErrorKind::notFound : ErrorKind::generic);
}

}  // namespace

namespace native {

Result<File> File::open(const std::filesystem::path& path, Mode mode) {
  DWORD access = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  switch (mode) {
    case Mode::read:
      break;
    case Mode::truncate:
      access = GENERIC_WRITE;
      disposition = OPEN_ALWAYS;
      break;
    case Mode::append:
      // Append-only access: the system puts every write at the current end,
      // even with other writers at work.
      access = FILE_APPEND_DATA | SYNCHRONIZE;
      disposition = OPEN_ALWAYS;
      break;
  }
  Result<File> result;
  // Full sharing lets others read, write, rename or delete the file while this handle is open.
  HANDLE handle =
      CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  // CreateFileW reports failure with INVALID_HANDLE_VALUE, not with the null that marks a closed
  // File.
  if (handle == INVALID_HANDLE_VALUE) {
    result.error = osError("open", path, GetLastError());
    return result;
  }
  // Emptied here rather than with CREATE_ALWAYS, which fails on hidden files
  // and resets the attributes the user gave the file.
  if (mode == Mode::truncate && !SetEndOfFile(handle)) {
    // The error code is read before CloseHandle, which could replace it.
    result.error = osError("truncate", path, GetLastError());
    CloseHandle(handle);
    return result;
  }
  result.value.handle_ = handle;
  result.value.path_ = path;
  return result;
}

File::File(File&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
  // Without this both objects would close the same handle.
  other.handle_ = nullptr;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    (void)close();
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = nullptr;
  }
  return *this;
}

// An error from closing is dropped here; a caller that needs it calls close() first.
File::~File() {
  (void)close();
}

bool File::isOpen() const {
  return handle_ != nullptr;
}

Error File::write(std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit count, so large data goes out in pieces of at most 1 GiB: 2.5 GiB
    // takes at least three calls. On an error, earlier pieces may already be in the file.
    const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(handle_, bytes.data(), chunk, &written, nullptr)) {
      return osError("write", path_, GetLastError());
    }
    bytes.remove_prefix(written);
  }
  return {};
}

Result<std::string> File::readAll(std::uint64_t maxBytes) {
  Result<std::string> result;
  char chunk[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(handle_, chunk, sizeof chunk, &got, nullptr)) {
      result.error = osError("read", path_, GetLastError());
      return result;
    }
    // A successful read of zero bytes marks the end of the file.
    if (got == 0) return result;
    // Checked before appending, so the text never grows past maxBytes, while a file of exactly
    // that size is accepted. With a limit of 100000, a first chunk of 65536 fits and a second full
    // one would make 131072 and fail.
    if (result.value.size() + got > maxBytes) {
      result.value.clear();
      result.error = Error("read " + pathToUtf8(path_) + ": file is larger than " +
                           std::to_string(maxBytes) + " bytes");
      return result;
    }
    result.value.append(chunk, got);
  }
}

Error File::sync() {
  // FlushFileBuffers needs write access, so this fails on a file opened with Mode::read.
  if (!FlushFileBuffers(handle_)) return osError("sync", path_, GetLastError());
  return {};
}

Error File::close() {
  if (handle_ == nullptr) return {};
  HANDLE handle = handle_;
  // Cleared before the call, so a failed close is not tried again and a second close() does
  // nothing.
  handle_ = nullptr;
  if (!CloseHandle(handle)) return osError("close", path_, GetLastError());
  return {};
}

MakeDirResult makeDir(const std::filesystem::path& dir) {
  if (CreateDirectoryW(dir.c_str(), nullptr)) return {};
  const DWORD code = GetLastError();
  // The flag is also set when the existing entry is a file rather than a folder. Parents are not
  // created; a missing one gives notFound.
  return {osError("mkdir", dir, code), code == ERROR_ALREADY_EXISTS};
}

Error replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return osError("rename", from, GetLastError());
  }
  return {};
}

Error moveEntry(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails if the target file exists, unlike
  // replaceFile.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
    return osError("rename", from, GetLastError());
  }
  return {};
}

// MOVEFILE_WRITE_THROUGH already waits until the rename is on the disk.
void syncDir(const std::filesystem::path&) {}

}  // namespace native

std::filesystem::path pathFromUtf8(std::string_view utf8) {
  // Built from wide text because a narrow string would be read in the system code page, not as
  // UTF-8.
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
    // A length of zero can also mean a variable set to an empty value, so the last error is
    // cleared first to keep an old code from being mistaken for this call's result.
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(key.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // On success the length leaves out the terminator; when the buffer is too small it includes
    // it. A value of 300 characters first returns 301, the buffer grows to 301, and the next call
    // returns 300. The loop also covers a value that grows between two calls.
    if (length < value.size()) {
      value.resize(length);
      return fromWide(value);
    }
    value.resize(length);  // the size needed, terminator included
  }
}

}  // namespace tavo::fileutil
