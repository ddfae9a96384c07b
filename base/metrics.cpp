#include "base/metrics.h"

#include <fmt/format.h>

#include "base/logging.h"

namespace tavo::logging {

std::atomic<std::uint64_t> metricConversions{0};
std::atomic<std::uint64_t> metricQueueDrops{0};
std::atomic<std::uint64_t> metricTapTimeouts{0};

std::string metricsSummary() {
  return fmt::format("metrics: conversions={} queue_drops={} tap_timeouts={}",
                     metricConversions.load(), metricQueueDrops.load(), metricTapTimeouts.load());
}

void logMetricsSummary() {
  // The summary is written at exit; lines still queued go before it.
  writeQueuedLines();
  writeLine(metricsSummary());
}

}  // namespace tavo::logging
