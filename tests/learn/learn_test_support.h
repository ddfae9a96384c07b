// Shared pieces of the learning tests: a temporary folder, hand-moved
// clocks, and file helpers that read and write bytes exactly.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>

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
