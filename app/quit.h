// The clean-up that runs before the program ends normally: after Quit from
// the tray, and after an interrupt or termination request.
#pragma once

#include <chrono>
#include <functional>
#include <shared_mutex>

namespace tavo {

inline namespace engine {
class Engine;
}  // namespace engine

namespace app {

// How long the clean-up waits for a correction in flight.
inline constexpr std::chrono::milliseconds kExitWorkerTimeout{2000};

// Made by start-up once the engine exists, and handed to the tray's Quit and
// to the thread that waits for a termination request.
class BeforeExit {
 public:
  // engine may be null (nothing to stop); then runs after the engine's
  // worker stopped (stop the custom-dictionary watcher, close the
  // exception store) and may be empty.
  BeforeExit(Engine* engine, std::function<void()> then);

  // Stops the engine's worker (waiting at most kExitWorkerTimeout), runs
  // the rest and logs the metrics line. Quit and a termination request may
  // both run it, even at the same time: each step tolerates a repeat.
  void run() const;

  // Only when the process goes on after start-up returned (tests): from
  // now on run() only logs the metrics, so the parts may go. Waits for a
  // run in progress.
  void withdraw();

 private:
  mutable std::shared_mutex mu_;  // shared by runs, exclusive for withdraw
  Engine* engine_;
  std::function<void()> then_;
};

}  // namespace app
}  // namespace tavo
