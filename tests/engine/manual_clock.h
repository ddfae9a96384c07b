// A clock for tests that moves only when told to.
#pragma once

#include <atomic>
#include <chrono>

#include "engine/clock.h"

namespace tavo::testing {

class ManualClock {
 public:
  TimePoint now() const { return now_.load(); }
  void advance(std::chrono::milliseconds d) { now_.store(now_.load() + d); }
  ClockFn fn() {
    return [this] { return now_.load(); };
  }

 private:
  // Atomic: the engine's threads read it while a test moves it.
  std::atomic<TimePoint> now_{TimePoint{} + std::chrono::hours(24 * 365 * 50)};
};

}  // namespace tavo::testing
