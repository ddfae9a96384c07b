// The watchdog against the system (Wine in the test run): hooks taken out
// behind the program's back, as the system does with a hook that took too
// long, are noticed from the system's last-input time while keys keep
// coming, counted, logged and installed again, after which keys reach the
// engine once more, with nothing kept of what the lost hooks missed. A process of its own, so that
// the watchdog's timing is set before the hook thread starts.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/metrics.h"
#include "win/hook_windows.h"
#include "win/input.h"
#include "win/input_windows.h"
#include "win/replacer_windows.h"

namespace tavo::win {
namespace {

class CountingSink final : public InputSink {
 public:
  bool onKeyEvent(KeyCode k, KeyChar, KeyFlags f) override {
    std::lock_guard lock(mu_);
    seen_.insert(k);
    flags_[k] = f;
    ++calls_;
    arrived_.notify_all();
    return false;
  }
  bool onKeyUp(KeyCode) override { return false; }
  bool onMouseEvent(std::uint64_t, std::int64_t) override { return false; }
  void invalidateContext() override { ++invalidations_; }
  int invalidations() const { return invalidations_.load(); }
  KeyFlags flagsOf(KeyCode k) {
    std::lock_guard lock(mu_);
    return flags_[k];
  }

  // Waits until the engine saw the key code; false after 10 s.
  bool waitForKey(KeyCode k) {
    std::unique_lock lock(mu_);
    return arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return seen_.count(k) > 0; });
  }
  int calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }

 private:
  std::mutex mu_;
  std::condition_variable arrived_;
  std::set<KeyCode> seen_;
  std::map<KeyCode, KeyFlags> flags_;
  int calls_ = 0;
  std::atomic<int> invalidations_{0};
};

std::uint32_t systemScanCode(std::uint32_t vk) {
  return MapVirtualKeyW(vk, MAPVK_VK_TO_VSC_EX);
}

// One key event as another program would send it.
bool sendForeignKeyEvent(std::uint32_t vk, bool up) {
  InputRecord record = keyInput(vk, false, up, systemScanCode);
  record.extraInfo = 0x1;
  const InputRecord records[] = {record};
  return sendInputs(records).sent == 1;
}

// A key press and release as another program would send it.
bool sendForeignKey(std::uint32_t vk) {
  InputRecord down = keyInput(vk, false, false, systemScanCode);
  InputRecord up = keyInput(vk, false, true, systemScanCode);
  down.extraInfo = up.extraInfo = 0x1;
  const InputRecord records[] = {down, up};
  return sendInputs(records).sent == 2;
}

TEST(HookWatchdogUnderTheSystem, HooksTakenOutUnannouncedAreInstalledAgain) {
  std::mutex linesMu;
  std::vector<std::string> lines;
  logging::setSink([&](std::string_view line) {
    std::lock_guard lock(linesMu);
    lines.emplace_back(line);
  });
  setHookWatchdogTiming(std::chrono::milliseconds(50), std::chrono::milliseconds(300));
  CountingSink sink;
  attachEngine(&sink);
  ASSERT_FALSE(ensureKeyboardHook().failed());
  // Key codes are key positions: A is 0, C is 8.
  ASSERT_TRUE(sendForeignKey(0x41));
  ASSERT_TRUE(sink.waitForKey(0)) << "the hooks work to begin with";

  // Shift goes down while the hooks see it.
  ASSERT_TRUE(sendForeignKeyEvent(VK_LSHIFT, false));
  ASSERT_TRUE(sink.waitForKey(keycode::kShift));

  const std::uint64_t timeoutsBefore = logging::metricTapTimeouts.load();
  const int invalidationsBefore = sink.invalidations();
  ASSERT_TRUE(dropHooksUnannounced());
  // The user types on. Each key waits a moment for the hook thread, which
  // is where the watchdog looks; the loop ends with the reinstall, or after
  // a minute as a guard against hanging. Once a key goes unseen, Shift is
  // let go, unseen too.
  int sent = 0;
  bool shiftReleased = false;
  const int callsBefore = sink.calls();
  for (; sent < 1200 && logging::metricTapTimeouts.load() == timeoutsBefore; ++sent) {
    const int callsNow = sink.calls();
    ASSERT_TRUE(sendForeignKey(0x42));
    Sleep(50);
    if (!shiftReleased && sink.calls() == callsNow) {
      ASSERT_TRUE(sendForeignKeyEvent(VK_LSHIFT, true));
      shiftReleased = true;
    }
  }
  ASSERT_EQ(logging::metricTapTimeouts.load(), timeoutsBefore + 1) << sent << " keys sent";
  EXPECT_LT(sink.calls() - callsBefore, sent) << "some keys went by unseen: the hooks were out";
  ASSERT_TRUE(shiftReleased);
  // What the engine held from before the loss is given up.
  EXPECT_GT(sink.invalidations(), invalidationsBefore);

  // The new hooks see the next key, without the Shift let go unseen.
  ASSERT_TRUE(sendForeignKey(0x43));
  EXPECT_TRUE(sink.waitForKey(8));
  EXPECT_EQ(sink.flagsOf(8) & kMaskShift, 0U);

  attachEngine(nullptr);
  logging::writeQueuedLines();
  logging::setSink({});
  std::lock_guard lock(linesMu);
  EXPECT_THAT(lines, ::testing::Contains(::testing::AllOf(
                         ::testing::HasSubstr("Keyboard hook lost (input unseen for "),
                         ::testing::HasSubstr(" s); both hooks installed again"))));
}

}  // namespace
}  // namespace tavo::win
