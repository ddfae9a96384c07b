// The engine's notion of time: wall-clock points from a replaceable source,
// so tests can move time by hand.
#pragma once

#include <chrono>
#include <functional>

namespace tavo {

inline namespace engine {

using TimePoint = std::chrono::system_clock::time_point;
using ClockFn = std::function<TimePoint()>;

inline TimePoint wallClockNow() {
  return std::chrono::system_clock::now();
}

}  // namespace engine
}  // namespace tavo
