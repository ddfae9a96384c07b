// The process-wide log. Every line is written whole, with one write under a
// lock, prefixed with the local date and time. Verbose lines go through vlog,
// which costs one atomic load and formats nothing while verbose logging is off.
// A thread that must never wait (the hook thread) hands its lines to a
// fixed-size queue instead, which a writer thread of the log empties.
#pragma once

#include <fmt/format.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace tavo::logging {

namespace detail {
extern std::atomic<int> verboseFlag;

// Formats into a buffer with room for an ordinary line on the stack, so that
// a short line costs no heap allocation.
template <typename... Args>
void formatAndWrite(fmt::format_string<Args...> format, Args&&... args);
}  // namespace detail

inline bool verboseEnabled() {
  return detail::verboseFlag.load(std::memory_order_relaxed) == 1;
}
void setVerbose(bool on);

// Writes one message as a log line ("2025/03/14 09:26:53 message\n"). A
// message that already ends in a line break gets no second one.
void writeLine(std::string_view message);

template <typename... Args>
void log(fmt::format_string<Args...> format, Args&&... args) {
  detail::formatAndWrite(format, std::forward<Args>(args)...);
}

template <typename... Args>
void vlog(fmt::format_string<Args...> format, Args&&... args) {
  if (!verboseEnabled()) return;
  detail::formatAndWrite(format, std::forward<Args>(args)...);
}

// From now on, writeLine on the calling thread only copies the message into
// the queue and returns: it allocates nothing, takes none of the log's locks
// and touches no file. The log's writer thread (started by the first call)
// writes the queued lines with the time they were queued at. The queue holds
// kQueuedLineCells cells of kQueuedCellText bytes, a line as many as it
// needs; a message longer than kMaxQueuedLine bytes is cut there, and one
// that finds no room is dropped, their number logged with the next lines
// written.
Error queueLinesOfThisThread();
inline constexpr std::size_t kQueuedLineCells = 512;
inline constexpr std::size_t kQueuedCellText = 240;
inline constexpr std::size_t kMaxQueuedLine = 16 * kQueuedCellText;

// Writes every line queued so far, on the calling thread; closing the log and
// tests use it.
void writeQueuedLines();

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

template <typename... Args>
void detail::formatAndWrite(fmt::format_string<Args...> format, Args&&... args) {
  fmt::memory_buffer text;
  fmt::format_to(std::back_inserter(text), format, std::forward<Args>(args)...);
  writeLine(std::string_view(text.data(), text.size()));
}

}  // namespace tavo::logging
