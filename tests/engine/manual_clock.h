// A clock for tests that moves only when told to.
#pragma once

#include <chrono>

#include "engine/clock.h"

namespace tavo::testing {

class ManualClock {
 public:
  TimePoint now() const { return now_; }
  void advance(std::chrono::milliseconds d) { now_ += d; }
  ClockFn fn() {
    return [this] { return now_; };
  }

 private:
  TimePoint now_ = TimePoint{} + std::chrono::hours(24 * 365 * 50);
};

}  // namespace tavo::testing
