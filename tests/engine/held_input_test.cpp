// Held-back input is bounded: a correction that stalls gives the held keys
// back, in order, once they have waited long enough or too many are waiting.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "base/logging.h"
#include "engine/engine.h"
#include "engine/injection.h"
#include "manual_clock.h"
#include "simulated_editor.h"

namespace tavo {
inline namespace engine {

namespace {

using namespace std::chrono_literals;
using testing::keyCodeFor;
using testing::ManualClock;
using testing::SimulatedEditor;

// A door the fake selection conversion waits at: it says when the worker has
// arrived and lets it on when the test opens it.
class Gate {
 public:
  void arriveAndWait() {
    std::unique_lock lock(mu_);
    arrived_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return open_; });
  }
  void waitForArrival() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return arrived_; });
  }
  void open() {
    std::lock_guard lock(mu_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool arrived_ = false;
  bool open_ = false;
};

class LineCount {
 public:
  explicit LineCount(std::string needle) : needle_(std::move(needle)) {
    logging::setSink([this](std::string_view line) {
      if (line.find(needle_) == std::string_view::npos) return;
      std::lock_guard lock(mu_);
      ++count_;
    });
  }
  ~LineCount() { logging::setSink({}); }
  // Lines of the worker and the hook thread wait in the log's queue.
  int count() const {
    logging::writeQueuedLines();
    std::lock_guard lock(mu_);
    return count_;
  }

 private:
  std::string needle_;
  mutable std::mutex mu_;
  int count_ = 0;
};

class HeldInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ed_.clock = clock_.fn();
    ed_.watchHeldInput = false;
    ed_.convertSelection = [this](const std::function<bool()>& abandoned) {
      gate_.arriveAndWait();
      // The conversion's next step: it must see that it was given up on.
      abandonedSeen_ = abandoned();
    };
    ed_.start();
  }

  void startStalledSelection() {
    ed_.ctrl(U'x', kMaskShift);
    gate_.waitForArrival();
  }

  ManualClock clock_;
  Gate gate_;
  std::atomic<bool> abandonedSeen_{false};
  SimulatedEditor ed_;
};

TEST_F(HeldInputTest, StalledSelectionGivesTheKeysBackInOrderAfterTheTimeOut) {
  const LineCount stalls("Correction stalled");
  startStalledSelection();
  ed_.typeText("abc d");
  EXPECT_EQ(ed_.text(), "");  // held while the conversion runs

  clock_.advance(Engine::kHeldInputTimeout - 1ms);
  EXPECT_FALSE(ed_.engine->releaseOverdueHeldInput());
  EXPECT_EQ(ed_.text(), "");

  clock_.advance(1ms);
  EXPECT_TRUE(ed_.engine->releaseOverdueHeldInput());
  EXPECT_EQ(ed_.text(), "abc d");
  EXPECT_EQ(stalls.count(), 1);
  EXPECT_FALSE(ed_.engine->isBusy());

  // The conversion is still stuck, yet typing goes straight through.
  ed_.typeText("ef");
  EXPECT_EQ(ed_.text(), "abc def");

  gate_.open();
  ed_.settle();
  ed_.engine->stopWorker(Engine::kStopTimeout);
  EXPECT_TRUE(abandonedSeen_.load());
  EXPECT_EQ(ed_.text(), "abc def");  // nothing delivered twice
  EXPECT_EQ(stalls.count(), 1);
}

TEST_F(HeldInputTest, KeyTypedAfterTheCorrectionRanOverItsTimeGoesBackAtOnce) {
  startStalledSelection();
  ed_.press(keycode::kCtrl, 0, kMaskCtrl);  // a modifier passes and holds nothing back
  clock_.advance(Engine::kHeldInputTimeout);
  EXPECT_FALSE(ed_.engine->releaseOverdueHeldInput());  // slow, but nobody is waiting
  ed_.typeText("a");
  EXPECT_TRUE(ed_.engine->releaseOverdueHeldInput());
  EXPECT_EQ(ed_.text(), "a");
  gate_.open();
  ed_.settle();
  ed_.engine->stopWorker(Engine::kStopTimeout);
  EXPECT_TRUE(abandonedSeen_.load());
}

TEST_F(HeldInputTest, QueuedCorrectionGivenUpOnTypesItsEndingBeforeTheKeysAfterIt) {
  startStalledSelection();
  ed_.typeText("x");
  clock_.advance(Engine::kHeldInputTimeout);
  ASSERT_TRUE(ed_.engine->releaseOverdueHeldInput());
  // The worker is still stuck, so this correction waits in the queue.
  ed_.typeText("ghbdtn abc");
  EXPECT_EQ(ed_.text(), "xghbdtn");
  clock_.advance(Engine::kHeldInputTimeout);
  ASSERT_TRUE(ed_.engine->releaseOverdueHeldInput());
  EXPECT_EQ(ed_.text(), "xghbdtn abc");
  gate_.open();
  ed_.settle();
  ed_.engine->stopWorker(Engine::kStopTimeout);
  EXPECT_EQ(ed_.text(), "xghbdtn abc");  // the dropped correction never runs
}

TEST_F(HeldInputTest, TooManyHeldEventsAreGivenBackAtOnce) {
  startStalledSelection();  // its Ctrl release is the first held event
  const std::size_t letters = Engine::kHeldInputLimit - 1;
  for (std::size_t i = 0; i < letters; ++i) ed_.press(keyCodeFor(U'a'), U'a');
  EXPECT_FALSE(ed_.engine->releaseOverdueHeldInput());
  ed_.press(keyCodeFor(U'b'), U'b');
  EXPECT_TRUE(ed_.engine->releaseOverdueHeldInput());
  EXPECT_EQ(ed_.text(), std::string(letters, 'a') + "b");
  gate_.open();
  ed_.settle();
}

TEST_F(HeldInputTest, AbandonedCorrectionStillTypesItsEndingBeforeTheHeldKeys) {
  {
    // The worker cannot start typing the correction of "ghbdtn".
    std::unique_lock hold(injectMu());
    ed_.typeText("ghbdtn abc");
    EXPECT_EQ(ed_.text(), "ghbdtn");
    // Someone holds the injection lock: the release waits twice as long.
    clock_.advance(Engine::kHeldInputTimeout);
    EXPECT_FALSE(ed_.engine->releaseOverdueHeldInput());
    clock_.advance(Engine::kHeldInputTimeout);
    EXPECT_TRUE(ed_.engine->releaseOverdueHeldInput());
    EXPECT_EQ(ed_.text(), "ghbdtn abc");
  }
  ed_.settle();
  ed_.engine->stopWorker(Engine::kStopTimeout);
  EXPECT_EQ(ed_.text(), "ghbdtn abc");  // the given-up correction types nothing
}

TEST_F(HeldInputTest, CorrectionThatFinishesInTimeReleasesNothing) {
  startStalledSelection();
  ed_.typeText("abc");
  clock_.advance(Engine::kHeldInputTimeout - 1ms);
  gate_.open();
  ed_.settle();
  EXPECT_EQ(ed_.text(), "abc");
  EXPECT_FALSE(abandonedSeen_.load());
  clock_.advance(1h);
  EXPECT_FALSE(ed_.engine->releaseOverdueHeldInput());
}

TEST(HeldInputWatchTest, TheWatchReleasesWithoutFurtherTyping) {
  ManualClock clock;
  Gate gate;
  SimulatedEditor ed;
  ed.clock = clock.fn();
  ed.convertSelection = [&gate](const std::function<bool()>& /*abandoned*/) {
    gate.arriveAndWait();
  };
  ed.start();
  ed.ctrl(U'x', kMaskShift);
  gate.waitForArrival();
  ed.typeText("abc");
  clock.advance(Engine::kHeldInputTimeout);
  // A bound on a hang, not a measure of speed: the watch wakes at the
  // deadline it computed on the engine's clock, in real time.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (ed.text() != "abc" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(ed.text(), "abc");
  gate.open();
  ed.settle();
}

}  // namespace
}  // namespace engine
}  // namespace tavo
