// Process-wide counters of corrections and dropped work, written as one
// summary line when the program exits.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace tavo::logging {

// Word replacements typed successfully (automatic and the manual conversion
// of the last word; not undo, not selection conversion).
extern std::atomic<std::uint64_t> metricConversions;
// Corrections and held-back input dropped instead of performed.
extern std::atomic<std::uint64_t> metricQueueDrops;
// Times the low-level hooks were found removed by the system (a hook
// procedure overran its time-out) and installed again.
extern std::atomic<std::uint64_t> metricTapTimeouts;

// "metrics: conversions=%d queue_drops=%d tap_timeouts=%d", reading each
// counter once.
std::string metricsSummary();
// Writes the queued lines of threads that must not wait, then the summary.
void logMetricsSummary();

}  // namespace tavo::logging
