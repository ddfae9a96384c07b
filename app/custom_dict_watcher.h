// Keeping the detector's custom words in step with custom_dict.txt (its
// place and default content: detect/dictionary/custom_dict_file.h): the
// reload that publishes a new word set when the file changed, the watcher
// thread that runs it once a poll interval, and the program's one running
// watcher.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>

#include "base/error.h"

namespace tavo::detect {
class Detector;
}  // namespace tavo::detect

namespace tavo::app {

// One poll of the file, on the watcher thread. Remembers the modification
// time and size of the file as last loaded, and publishes a new word set to
// the detector when either changed, or an empty set when the file is gone.
// Puts permission bits 0600 back on the file, never on a link's target.
// A transient error keeps the published set and is retried at the next poll.
class CustomDictReloader {
 public:
  CustomDictReloader(std::filesystem::path path, detect::Detector& detector);

  void reload();

 private:
  std::filesystem::path path_;
  detect::Detector& detector_;
  std::int64_t modified_ = 0;
  std::int64_t size_ = -1;  // -1: nothing loaded
};

// How the watcher thread waits between two polls: one interval, or less
// once stopRequested() is true (checked under lock, as condition variables
// do). The real wait is the condition variable's; tests step polls by hand.
class PollWait {
 public:
  virtual ~PollWait() = default;
  virtual void wait(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                    std::chrono::milliseconds interval,
                    const std::function<bool()>& stopRequested) = 0;

  static PollWait& timed();
};

// Asks the watcher thread to end and waits until it has. May be called any
// number of times (calls after the first return at once), but never from the
// watcher thread. Dropping every copy without calling it stops the watcher
// too.
using CustomDictStop = std::function<void()>;

// Starts a thread that reloads at once and then every interval until it is
// stopped. The detector and the wait must outlive the watcher.
CustomDictStop startCustomDictWatcher(const std::filesystem::path& path, detect::Detector& detector,
                                      std::chrono::milliseconds interval,
                                      PollWait& wait = PollWait::timed());

// The program's watcher, started once the tray is up: resolves the path,
// creates the file and starts polling once a second. Problems are logged and
// leave the program without custom words (the stop is empty then). The
// caller owns the watcher through the stop it gets.
CustomDictStop startCustomDictionary(detect::Detector& detector);

}  // namespace tavo::app
