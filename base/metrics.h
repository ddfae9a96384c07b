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
// Kept for the summary's fixed layout; nothing increments it.
extern std::atomic<std::uint64_t> metricTapTimeouts;

// "metrics: conversions=%d queue_drops=%d tap_timeouts=%d", reading each
// counter once.
std::string metricsSummary();
void logMetricsSummary();

}  // namespace tavo::logging
