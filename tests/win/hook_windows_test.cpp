// The real hooks under the system (Wine in the test run): input sent with
// SendInput reaches the low-level keyboard hook, which translates it and
// hands it to the attached engine, except the program's own input.
#include "win/hook_windows.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "engine/injection.h"
#include "win/input.h"
#include "win/input_windows.h"
#include "win/replacer_windows.h"
#include "win/winkeys.h"

namespace tavo::win {
namespace {

using ::testing::ElementsAre;
using KeyCall = std::tuple<KeyCode, KeyChar, KeyFlags>;

std::uint32_t systemScanCode(std::uint32_t vk) {
  return MapVirtualKeyW(vk, MAPVK_VK_TO_VSC_EX);
}

// An engine that records the key-downs it is handed and lets them pass.
class RecordingSink final : public InputSink {
 public:
  explicit RecordingSink(std::function<void(KeyCode, KeyChar, KeyFlags)> record)
      : record_(std::move(record)) {}
  bool onKeyEvent(KeyCode k, KeyChar c, KeyFlags f) override {
    record_(k, c, f);
    return false;
  }
  bool onKeyUp(KeyCode) override { return false; }
  bool onMouseEvent(std::uint64_t, std::int64_t) override { return false; }
  void invalidateContext() override {}

 private:
  std::function<void(KeyCode, KeyChar, KeyFlags)> record_;
};

class RealHookTest : public ::testing::Test {
 protected:
  std::mutex mu_;
  std::condition_variable arrived_;
  std::vector<KeyCall> calls_;
  std::vector<std::pair<std::string, std::string>> messages_;
  RecordingSink sink_{[this](KeyCode k, KeyChar c, KeyFlags f) {
    std::lock_guard lock(mu_);
    calls_.emplace_back(k, c, f);
    arrived_.notify_all();
  }};

  void SetUp() override {
    setHookTrayMessages([this](std::string_view title, std::string_view text) {
      std::lock_guard lock(mu_);
      messages_.emplace_back(title, text);
    });
    attachEngine(&sink_);
  }
  void TearDown() override {
    attachEngine(nullptr);
    setHookTrayMessages({});
  }

  // A key press and release as another program would send it.
  static void sendForeignKey(std::uint32_t vk) {
    InputRecord down = keyInput(vk, false, false, systemScanCode);
    InputRecord up = keyInput(vk, false, true, systemScanCode);
    down.extraInfo = up.extraInfo = 0x1;
    const InputRecord records[] = {down, up};
    ASSERT_EQ(sendInputs(records).sent, 2);
  }

  // Waits until the engine saw the key code; false after 5 s.
  bool waitForKey(KeyCode k) {
    std::unique_lock lock(mu_);
    return arrived_.wait_for(lock, std::chrono::seconds(5), [&] {
      for (const KeyCall& call : calls_) {
        if (std::get<0>(call) == k) return true;
      }
      return false;
    });
  }
};

TEST_F(RealHookTest, OwnInputPassesForeignInputReachesTheEngine) {
  ASSERT_FALSE(ensureKeyboardHook().failed());
  EXPECT_TRUE(isKeyboardHookReady());
  EXPECT_FALSE(ensureKeyboardHook().failed()) << "a second start returns at once";
  {
    std::lock_guard lock(mu_);
    EXPECT_THAT(messages_, ElementsAre(std::pair<std::string, std::string>{
                               "Tavo работает", "Значок Tavo — в трее у часов"}));
  }

  // The program's own input (Backspace and typed text, then a re-posted
  // key), then a key of another program as the sentinel.
  ASSERT_FALSE(replaceText(1, "b").failed());
  postKeyEvent(11, U'b', kMaskCtrl);
  sendForeignKey(0x41);
  ASSERT_TRUE(waitForKey(0));

  // Injected input while the program itself is injecting passes too.
  injecting = true;
  sendForeignKey(0x43);
  injecting = false;
  sendForeignKey(0x44);
  ASSERT_TRUE(waitForKey(2));

  std::lock_guard lock(mu_);
  EXPECT_THAT(calls_, ElementsAre(KeyCall{0, U'a', 0}, KeyCall{2, U'd', 0}));
}

// The engine tells the undo shortcut, Ctrl+Z alone, from the chords with
// Z by the modifiers the hook reports with the key: Shift must be among
// them for Ctrl+Shift+Z, and Ctrl for both.
TEST_F(RealHookTest, TheEngineSeesTheModifiersOfChordsWithZ) {
  ASSERT_FALSE(ensureKeyboardHook().failed());
  const auto sendForeign = [](std::uint32_t vk, bool up) {
    InputRecord record = keyInput(vk, false, up, systemScanCode);
    record.extraInfo = 0x1;
    ASSERT_EQ(sendInputs({&record, 1}).sent, 1);
  };
  constexpr std::uint32_t kVkZ = 0x5A;
  sendForeign(vk::kLeftControl, false);
  sendForeign(vk::kLeftShift, false);
  sendForeign(kVkZ, false);
  sendForeign(kVkZ, true);
  sendForeign(vk::kLeftShift, true);
  sendForeign(kVkZ, false);
  sendForeign(kVkZ, true);
  sendForeign(vk::kLeftControl, true);
  sendForeignKey(0x41);
  ASSERT_TRUE(waitForKey(0));

  std::lock_guard lock(mu_);
  std::vector<KeyFlags> zFlags;
  for (const KeyCall& call : calls_) {
    if (std::get<0>(call) == keycode::kZ) zFlags.push_back(std::get<2>(call));
  }
  EXPECT_THAT(zFlags, ElementsAre(kMaskCtrl | kMaskShift, kMaskCtrl));
}

}  // namespace
}  // namespace tavo::win
