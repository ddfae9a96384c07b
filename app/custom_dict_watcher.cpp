#include "app/custom_dict_watcher.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "base/file_util.h"
#include "base/logging.h"
#include "base/native_file.h"
#include "detect/detector.h"
#include "detect/dictionary/custom_dict.h"
#include "detect/dictionary/custom_dict_file.h"

namespace tavo::app {

using detect::customDictPath;
using detect::CustomWordSet;
using detect::Detector;
using detect::ensureCustomDictFile;
using detect::kMaxCustomDictBytes;
using detect::parseCustomDict;

CustomDictReloader::CustomDictReloader(std::filesystem::path path, Detector& detector)
    : path_(std::move(path)), detector_(detector) {}

void CustomDictReloader::reload() {
  const fileutil::native::FileStatus status = fileutil::native::statFile(path_);
  if (status.missing) {
    if (size_ == -1) return;
    modified_ = 0;
    size_ = -1;
    detector_.setCustomWords(std::make_shared<const CustomWordSet>());
    logging::log("custom dict: file removed, 0 words");
    return;
  }
  if (status.error.failed()) return;

  if (status.permissions != 0600U && !status.link) {
    if (Error err = fileutil::native::setOwnerReadWrite(path_); err.failed()) {
      logging::log("custom dict: chmod 0600 failed: {}", err.text());
    }
  }
  if (status.modified == modified_ && status.size == size_) return;

  if (status.size > kMaxCustomDictBytes) {
    // Remembered, so that the same oversized file is reported only once.
    modified_ = status.modified;
    size_ = status.size;
    logging::log("custom dict: file too large ({} bytes, limit {}), previous words kept",
                 status.size, kMaxCustomDictBytes);
    return;
  }
  Result<std::string> text =
      fileutil::readFile(path_, static_cast<std::uint64_t>(kMaxCustomDictBytes));
  if (text.failed()) return;

  modified_ = status.modified;
  size_ = status.size;
  auto words = std::make_shared<const CustomWordSet>(parseCustomDict(text.value));
  const std::size_t count = words->size();
  detector_.setCustomWords(std::move(words));
  logging::log("custom dict: {} words loaded", count);
}

namespace {

class TimedPollWait final : public PollWait {
 public:
  void wait(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
            std::chrono::milliseconds interval,
            const std::function<bool()>& stopRequested) override {
    cv.wait_for(lock, interval, stopRequested);
  }
};

}  // namespace

PollWait& PollWait::timed() {
  static TimedPollWait wait;
  return wait;
}

namespace {

// The watcher thread and the signal that ends it. Owned by the stop
// operation's copies; the thread only borrows it, and the last copy's
// destruction stops and joins the thread first.
class WatcherThread {
 public:
  WatcherThread(const std::filesystem::path& path, Detector& detector,
                std::chrono::milliseconds interval, PollWait& wait)
      : reloader_(path, detector), interval_(interval), wait_(wait), thread_([this] { run(); }) {}

  ~WatcherThread() { stop(); }

  WatcherThread(const WatcherThread&) = delete;
  WatcherThread& operator=(const WatcherThread&) = delete;

  void stop() {
    {
      const std::lock_guard lock(mu_);
      stopRequested_ = true;
    }
    wake_.notify_all();
    const std::lock_guard joining(joinMu_);
    // Only the first call finds the thread joinable; a call from the thread
    // itself could never see it end.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }

 private:
  void run() {
    const std::function<bool()> stopped = [this] { return stopRequested_; };
    for (;;) {
      reloadGuarded();
      std::unique_lock lock(mu_);
      if (stopped()) return;
      wait_.wait(lock, wake_, interval_, stopped);
      if (stopped()) return;
    }
  }

  // Nothing may escape the thread: a failure is logged and the next poll
  // tries again.
  void reloadGuarded() {
    try {
      reloader_.reload();
    } catch (const std::exception& e) {
      logging::log("PANIC in custom dict watcher: {}", e.what());
    } catch (...) {
      logging::log("PANIC in custom dict watcher: unknown exception");
    }
  }

  CustomDictReloader reloader_;
  const std::chrono::milliseconds interval_;
  PollWait& wait_;
  std::mutex mu_;  // guards stopRequested_
  std::condition_variable wake_;
  bool stopRequested_ = false;
  std::mutex joinMu_;   // one joiner at a time
  std::thread thread_;  // last: starts once everything above is ready
};

}  // namespace

CustomDictStop startCustomDictWatcher(const std::filesystem::path& path, Detector& detector,
                                      std::chrono::milliseconds interval, PollWait& wait) {
  auto watcher = std::make_shared<WatcherThread>(path, detector, interval, wait);
  return [watcher = std::move(watcher)] { watcher->stop(); };
}

CustomDictStop startCustomDictionary(Detector& detector) {
  Result<std::filesystem::path> path = customDictPath();
  if (path.failed()) {
    logging::log("custom dict: config dir unavailable: {}", path.error.text());
    return {};
  }
  if (Error err = ensureCustomDictFile(path.value); err.failed()) {
    logging::log("custom dict: cannot create file: {}", err.text());
    return {};
  }
  try {
    return startCustomDictWatcher(path.value, detector, std::chrono::seconds(1));
  } catch (const std::exception& e) {
    // No thread could be created: the program runs without custom words.
    logging::log("custom dict: cannot start watcher: {}", e.what());
    return {};
  }
}

}  // namespace tavo::app
