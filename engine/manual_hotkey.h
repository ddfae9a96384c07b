// Recognises two quick taps of Shift, which ask for the word being typed to
// be converted to the other layout.
#pragma once

#include <chrono>

#include "engine/clock.h"
#include "engine/key_event.h"

namespace tavo {

inline namespace engine {

class DoubleShiftDetector {
 public:
  // From the release of the first tap to the release of the second.
  static constexpr std::chrono::milliseconds kMaxGap{500};

  // True exactly when this event completes a double tap. t is the time the
  // event was taken (for replayed input, when it was held back).
  bool observe(KeyCode k, KeyChar c, KeyFlags f, TimePoint t);
  void reset();

 private:
  bool shiftDown_ = false;
  TimePoint lastTap_{};  // the zero time: no previous tap
};

}  // namespace engine
}  // namespace tavo
