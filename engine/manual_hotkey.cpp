#include "engine/manual_hotkey.h"

namespace tavo {

inline namespace engine {

void DoubleShiftDetector::reset() {
  shiftDown_ = false;
  lastTap_ = TimePoint{};
}

bool DoubleShiftDetector::observe(KeyCode k, KeyChar c, KeyFlags f, TimePoint t) {
  if (!isShiftKey(k)) {
    // Events that carry neither a key code nor a character say nothing
    // about the taps; every other key breaks the sequence.
    if (k != 0 || c != 0) reset();
    return false;
  }
  if (c != 0) {
    reset();
    return false;
  }
  if ((f & kMaskShift) == 0) {  // a Shift release
    if (!shiftDown_) return false;
    shiftDown_ = false;
    const auto gap = t - lastTap_;
    if (lastTap_ == TimePoint{} || gap < TimePoint::duration::zero() || gap > kMaxGap) {
      lastTap_ = t;
      return false;
    }
    lastTap_ = TimePoint{};
    return true;
  }
  // A Shift press, or one Shift released while the other is still held.
  if ((f & (kMaskWin | kMaskAlt | kMaskCtrl)) == 0) {
    shiftDown_ = true;
  } else {
    reset();
  }
  return false;
}

}  // namespace engine
}  // namespace tavo
