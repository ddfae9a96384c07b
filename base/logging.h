// The process-wide log. Every line is written whole, with one write under a
// lock, prefixed with the local date and time. Verbose lines go through vlog,
// which costs one atomic load and formats nothing while verbose logging is off.
#pragma once

#include <fmt/format.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace tavo::logging {

namespace detail {
extern std::atomic<int> verboseFlag;
}

inline bool verboseEnabled() {
  return detail::verboseFlag.load(std::memory_order_relaxed) == 1;
}
void setVerbose(bool on);

// Writes one message as a log line ("2025/03/14 09:26:53 message\n"). A
// message that already ends in a line break gets no second one.
void writeLine(std::string_view message);

template <typename... Args>
void log(fmt::format_string<Args...> format, Args&&... args) {
  writeLine(fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void vlog(fmt::format_string<Args...> format, Args&&... args) {
  if (!verboseEnabled()) return;
  writeLine(fmt::format(format, std::forward<Args>(args)...));
}

// Logs the line and ends the process with status 1 at once: no clean-up
// and no destructors, which could race with threads still at work.
[[noreturn]] void fatalLine(std::string_view message);

template <typename... Args>
[[noreturn]] void fatal(fmt::format_string<Args...> format, Args&&... args) {
  fatalLine(fmt::format(format, std::forward<Args>(args)...));
}

// A log found larger than this at start is emptied first; one of exactly
// this size is appended to.
inline constexpr std::uintmax_t kMaxLogSizeAtStart = 1024 * 1024;

// The start-up step, called before anything else logs: tavo.log in the
// configuration folder (created 0700) becomes the log's output, appended to
// and created 0600. On any failure the log keeps writing to standard error.
void openLogFile();

// The same for a given file, reporting what went wrong.
Error openLogFileAt(const std::filesystem::path& path);

// Closes the log file; lines go to standard error again.
void closeLogFile();

// Where finished lines go instead of the file or standard error; tests
// install a capturing sink, an empty function removes it. The sink runs
// under the log's lock and must not log itself.
using Sink = std::function<void(std::string_view line)>;
void setSink(Sink sink);

}  // namespace tavo::logging
