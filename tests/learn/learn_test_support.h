// Shared pieces of the learning tests: a temporary folder, hand-moved
// clocks, and file helpers that read and write bytes exactly.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <string_view>

#include "learn/exceptions.h"

namespace tavo::testing {

// A fresh folder under the system's temporary folder, removed with
// everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
      path_ = base / ("tavo-learn-" + std::to_string(random()));
      if (std::filesystem::create_directory(path_)) break;
    }
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Wall-clock time that moves only when told to; safe to read from the
// persist thread while a test moves it.
class FakeWallClock {
 public:
  explicit FakeWallClock(std::chrono::system_clock::time_point start) : nanos_(toNanos(start)) {}

  std::chrono::system_clock::time_point now() const {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::nanoseconds(nanos_.load())));
  }
  void set(std::chrono::system_clock::time_point t) { nanos_.store(toNanos(t)); }
  void advance(std::chrono::nanoseconds d) { nanos_.fetch_add(d.count()); }
  auto fn() {
    return [this] { return now(); };
  }

 private:
  static std::int64_t toNanos(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  }
  std::atomic<std::int64_t> nanos_;
};

class FakeMonotonicClock {
 public:
  std::chrono::steady_clock::time_point now() const {
    return start_ + std::chrono::nanoseconds(elapsed_.load());
  }
  void advance(std::chrono::nanoseconds d) { elapsed_.fetch_add(d.count()); }
  auto fn() {
    return [this] { return now(); };
  }

 private:
  // Far from the clock's epoch, so subtracting days never goes below it.
  const std::chrono::steady_clock::time_point start_ =
      std::chrono::steady_clock::time_point(std::chrono::hours(24 * 365));
  std::atomic<std::int64_t> elapsed_{0};
};

// The persist thread's time, moved only by advance. settle() waits until
// the thread has looked at everything done before the call (the time, the
// changes) and gone back to waiting, so a test can tell that a write that
// has not happened will not happen at this time either.
class ManualPersistClock final : public PersistClock {
 public:
  TimePoint now() override { return start_ + std::chrono::nanoseconds(elapsed_.load()); }

  void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 TimePoint deadline, const std::function<bool()>& wakeUp) override {
    for (;;) {
      if (wakeUp() || (deadline != kNever && now() >= deadline)) return;
      {
        std::lock_guard guard(mu_);
        ++sleeps_;
      }
      slept_.notify_all();
      // Real time only lets the thread look again; no outcome depends on how
      // much of it passes.
      cv.wait_for(lock, std::chrono::milliseconds(1));
    }
  }

  void advance(std::chrono::nanoseconds d) { elapsed_.fetch_add(d.count()); }

  // False if the thread did not come back to waiting within a generous time.
  bool settle() {
    std::unique_lock guard(mu_);
    // The first sleep counted after this point may rest on a look taken
    // before it; the second cannot.
    const long long target = sleeps_ + 2;
    return slept_.wait_for(guard, std::chrono::seconds(10), [&] { return sleeps_ >= target; });
  }

 private:
  const TimePoint start_ = TimePoint(std::chrono::hours(24 * 365));
  std::atomic<std::int64_t> elapsed_{0};
  std::mutex mu_;
  std::condition_variable slept_;
  long long sleeps_ = 0;
};

// prefix followed by the decimal number ("w" and 7 give "w7").
inline std::string numbered(std::string_view prefix, long long number) {
  std::string text(prefix);
  text.append(std::to_string(number));
  return text;
}

inline void writeBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace tavo::testing
