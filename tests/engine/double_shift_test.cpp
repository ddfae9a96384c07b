/*
 * Feeds hand-timed key events to a DoubleShiftDetector and checks, event by event, when two Shift
 * taps count as a double tap. Time is passed to observe as an argument, so the tests never sleep
 * and limits can be checked to the millisecond. The table test turns the gaps stored in its steps
 * into absolute times; the other two tests call observe directly, for a clock that runs backwards
 * and for an explicit reset. The detector keeps state between calls, so the order of events within
 * a sequence matters and each sequence gets its own detector.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/manual_hotkey.h"

namespace tavo {
inline namespace engine {

namespace {

using std::chrono::milliseconds;

// One step of a key sequence: the event and the time since the previous one.
struct Step {
  KeyCode k;
  KeyChar c;
  // Modifiers still held after the event. Press and release share one key code, so only kMaskShift
  // here tells them apart.
  KeyFlags f;
  int afterMs;
};

constexpr Step shiftDown(int afterMs = 0) {
  return {keycode::kShift, 0, kMaskShift, afterMs};
}
// The default makes a tap last 50 ms, which counts towards the gap between two releases.
constexpr Step shiftUp(int afterMs = 50) {
  return {keycode::kShift, 0, 0, afterMs};
}

struct Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<bool> expected;  // Observe's answer per step
};

TEST(DoubleShift, RecognisesTwoQuickTaps) {
  // Gaps are measured from release to release. In the 600 ms case the releases fall at 50, 650 and
  // 850 ms: the second is too late for the first but serves as the start for the third, 200 ms on.
  // A recognised pair is used up: with releases at 50, 200 and 350 ms the third answers false,
  // though only 150 ms separate it from the second.
  const Case cases[] = {
      {"two taps, 300 ms between releases",
       {shiftDown(), shiftUp(), shiftDown(200), shiftUp(100)},
       {false, false, false, true}},
      {"exactly 500 ms still counts",
       {shiftDown(), shiftUp(), shiftDown(400), shiftUp(100)},
       {false, false, false, true}},
      {"501 ms is too slow",
       {shiftDown(), shiftUp(), shiftDown(400), shiftUp(101)},
       {false, false, false, false}},
      {"600 ms, then a third tap within 500 ms of the second",
       {shiftDown(), shiftUp(), shiftDown(500), shiftUp(100), shiftDown(100), shiftUp(100)},
       {false, false, false, false, false, true}},
      {"a letter between the taps resets",
       {shiftDown(), {0, U'A', kMaskShift, 10}, shiftUp(), shiftDown(100), shiftUp(100)},
       {false, false, false, false, false}},
      {"Ctrl held throughout",
       {{keycode::kCtrl, 0, kMaskCtrl, 0},
        {keycode::kShift, 0, kMaskShift | kMaskCtrl, 10},
        {keycode::kShift, 0, kMaskCtrl, 50},
        {keycode::kShift, 0, kMaskShift | kMaskCtrl, 100},
        {keycode::kShift, 0, kMaskCtrl, 50}},
       {false, false, false, false, false}},
      {"a third quick tap starts a new count",
       {shiftDown(), shiftUp(), shiftDown(100), shiftUp(), shiftDown(100), shiftUp()},
       {false, false, false, true, false, false}},
      {"a release without a press changes nothing",
       {shiftUp(), shiftDown(100), shiftUp(), shiftUp(10), shiftDown(100), shiftUp()},
       {false, false, false, false, false, true}},
      {"right Shift counts like left",
       {{keycode::kRightShift, 0, kMaskShift, 0},
        {keycode::kRightShift, 0, 0, 50},
        {keycode::kShift, 0, kMaskShift, 100},
        {keycode::kShift, 0, 0, 50}},
       {false, false, false, true}},
      {"a Shift event with a character resets",
       {shiftDown(), shiftUp(), {keycode::kShift, U'x', kMaskShift, 10}, shiftDown(10), shiftUp()},
       {false, false, false, false, false}},
      {"an event without key code and character is ignored",
       {shiftDown(), shiftUp(), {0, 0, 0, 10}, shiftDown(10), shiftUp()},
       {false, false, false, false, true}},
      {"another modifier key resets",
       {shiftDown(),
        shiftUp(),
        {keycode::kAlt, 0, kMaskAlt, 10},
        {keycode::kAlt, 0, 0, 10},
        shiftDown(10),
        shiftUp()},
       {false, false, false, false, false, false}},
      {"releasing one Shift while the other is held is a press, not a release",
       {shiftDown(),
        {keycode::kRightShift, 0, kMaskShift, 10},
        {keycode::kShift, 0, kMaskShift, 10},
        {keycode::kRightShift, 0, 0, 10},
        shiftDown(100),
        shiftUp()},
       {false, false, false, false, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoubleShiftDetector d;
    TimePoint t = TimePoint{} + std::chrono::hours(1000);
    // Guards the indexing of expected below; a mismatch ends the whole test, later cases included.
    ASSERT_EQ(c.steps.size(), c.expected.size());
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      // Added before the call, so gaps of 0, 50, 200 and 100 ms put the releases at 50 and 350 ms,
      // 300 ms apart.
      t += milliseconds(s.afterMs);
      EXPECT_EQ(d.observe(s.k, s.c, s.f, t), c.expected[i]) << "step " << i;
    }
  }
}

TEST(DoubleShift, ClockGoingBackwardsStartsFreshTap) {
  DoubleShiftDetector d;
  const TimePoint t = TimePoint{} + std::chrono::hours(1000);
  EXPECT_FALSE(d.observe(keycode::kShift, 0, kMaskShift, t));
  EXPECT_FALSE(d.observe(keycode::kShift, 0, 0, t));
  EXPECT_FALSE(d.observe(keycode::kShift, 0, kMaskShift, t - milliseconds(100)));
  // Released 50 ms before the first tap's release, so the difference is negative and must not pass
  // as a short gap.
  EXPECT_FALSE(d.observe(keycode::kShift, 0, 0, t - milliseconds(50)));
  // The tap with the earlier time became the reference.
  EXPECT_FALSE(d.observe(keycode::kShift, 0, kMaskShift, t));
  // 60 ms after the reference release at t - 50 ms, well inside the limit.
  EXPECT_TRUE(d.observe(keycode::kShift, 0, 0, t + milliseconds(10)));
}

TEST(DoubleShift, ResetForgetsPendingTap) {
  DoubleShiftDetector d;
  const TimePoint t = TimePoint{} + std::chrono::hours(1000);
  d.observe(keycode::kShift, 0, kMaskShift, t);
  d.observe(keycode::kShift, 0, 0, t);
  d.reset();
  EXPECT_FALSE(d.observe(keycode::kShift, 0, kMaskShift, t + milliseconds(100)));
  // Only 150 ms after the first release, so without the reset this would complete a double tap.
  EXPECT_FALSE(d.observe(keycode::kShift, 0, 0, t + milliseconds(150)));
}

}  // namespace
}  // namespace engine
}  // namespace tavo
