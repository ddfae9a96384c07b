/*
 * Builds timestamped log lines and hands them to the installed sink or to stderr, with one mutex
 * covering both the output and a change of sink.
 */
#include "settings/logging.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace tavo::logging {

namespace detail {
std::atomic<int> verboseFlag{0};
}

namespace {

// Created on first use, so logging also works from static initializers elsewhere.
std::mutex& outputMutex() {
  static std::mutex mu;
  return mu;
}

Sink& currentSink() {
  static Sink sink;
  return sink;
}

std::string timestampPrefix() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02} ", local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace

// Relaxed order is enough because the flag guards no other data.
void setVerbose(bool on) { detail::verboseFlag.store(on ? 1 : 0, std::memory_order_relaxed); }

void writeLine(std::string_view message) {
  std::string line = timestampPrefix();
  line.append(message);
  if (line.empty() || line.back() != '\n') line.push_back('\n');

  std::lock_guard lock(outputMutex());
  // The sink runs with the mutex held, so it must not call writeLine or setSink itself.
  if (const Sink& sink = currentSink()) {
    sink(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void setSink(Sink sink) {
  std::lock_guard lock(outputMutex());
  currentSink() = std::move(sink);
}

}  // namespace tavo::logging
