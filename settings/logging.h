// The process-wide log. Every line is written whole, with one write under a
// lock, prefixed with the local date and time. Verbose lines go through vlog,
// which costs one atomic load and formats nothing while verbose logging is off.
#pragma once

#include <fmt/format.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace tavo::logging {

namespace detail {
extern std::atomic<int> verboseFlag;
}

inline bool verboseEnabled() { return detail::verboseFlag.load(std::memory_order_relaxed) == 1; }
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

// Where finished lines go; the default writes them to standard error.
// Tests install a capturing sink; an empty function restores the default.
using Sink = std::function<void(std::string_view line)>;
void setSink(Sink sink);

}  // namespace tavo::logging
