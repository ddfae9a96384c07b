// Temporary folders, environment variables set for one test, and small file
// helpers for the settings tests.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_util.h"
#include "unicode/utf8.h"

namespace tavo::testing {

namespace fs = std::filesystem;

// An absent value removes the variable, which is not the same as setting it to an empty string.
// The change is process-wide, so it lasts until something sets the variable again.
inline void setEnv(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  // The program reads the process environment with GetEnvironmentVariableW.
  const std::u16string key16 = utf8::toUtf16(name);
  // wchar_t is 16 bits wide on Windows, so each UTF-16 unit is copied across unchanged, surrogate
  // pairs included.
  const std::wstring key(key16.begin(), key16.end());
  if (!value) {
    SetEnvironmentVariableW(key.c_str(), nullptr);
    return;
  }
  const std::u16string value16 = utf8::toUtf16(*value);
  const std::wstring wide(value16.begin(), value16.end());
  SetEnvironmentVariableW(key.c_str(), wide.c_str());
#else
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
#endif
}

// Sets (or, given nullopt, removes) a variable and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value)
      : name_(std::move(name)), saved_(fileutil::getEnv(name_)) {
    setEnv(name_, value);
  }
  ~ScopedEnv() { setEnv(name_, saved_); }
  // A copy would restore the variable a second time when it is destroyed, possibly over a newer
  // value.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Must stay declared before saved_: members are initialised in declaration order, and saved_ is
  // read using name_.
  std::string name_;
  std::optional<std::string> saved_;
};

// A fresh, empty folder removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
#ifdef _WIN32
    const unsigned long pid = GetCurrentProcessId();
#else
    const long pid = ::getpid();
#endif
    // The process id separates test programs running at once, and the counter separates folders
    // made by one process within the same clock tick.
    path_ = fs::temp_directory_path() / ("tavo-settings-test-" + std::to_string(pid) + "-" +
                                         std::to_string(stamp) + "-" + std::to_string(++counter));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    // Tests take permissions away; give them back so everything can go.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      // Done before the iterator advances, because advancing is what opens a subfolder; a folder
      // without read permission could not be entered otherwise.
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const {
    return path_;
  }
  fs::path operator/(std::string_view name) const {
    return path_ / fileutil::pathFromUtf8(name);
  }

 private:
  fs::path path_;
};

// Binary mode keeps CR LF as it is on disk. A file that cannot be opened gives an empty string,
// just like an empty file.
inline std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeBytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A final newline ends the last line and starts no new one, while empty lines inside are kept:
// "a\n\nb\n" gives "a", "" and "b". A CR before the newline stays in the line.
inline std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Drops whatever is not a permission bit, so results can be compared directly with fs::perms
// values. Symbolic links are followed to their target.
inline fs::perms permissionBits(const fs::path& path) {
  return fs::status(path).permissions() & fs::perms::mask;
}

}  // namespace tavo::testing
