// Threads nobody joins, started one right after another ends: the pattern
// of the clipboard's bounded reads, where a thread starting while the one
// before is still ending must still run its work.
#include "base/detached_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace tavo {
namespace {

using namespace std::chrono_literals;

struct Signal {
  std::mutex mu;
  std::condition_variable cv;
  int done = 0;

  void finish() {
    {
      std::lock_guard lock(mu);
      ++done;
    }
    cv.notify_all();
  }
  // The bound only keeps a hang from stalling the run.
  bool waitFor(int count) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, 30s, [this, count] { return done >= count; });
  }
};

TEST(DetachedThread, EachThreadStartedAsTheOneBeforeEndsRunsItsWork) {
  constexpr int kThreads = 1000;
  auto signal = std::make_shared<Signal>();
  for (int i = 1; i <= kThreads; ++i) {
    ASSERT_FALSE(startDetachedThread([signal] { signal->finish(); }).failed());
    ASSERT_TRUE(signal->waitFor(i)) << "thread " << i << " never ran";
  }
}

TEST(DetachedThread, AnExceptionEndsOnlyItsOwnThread) {
  auto signal = std::make_shared<Signal>();
  ASSERT_FALSE(startDetachedThread([signal] {
                 signal->finish();
                 throw std::runtime_error("work failed");
               }).failed());
  ASSERT_TRUE(signal->waitFor(1));
  ASSERT_FALSE(startDetachedThread([signal] { signal->finish(); }).failed());
  EXPECT_TRUE(signal->waitFor(2));
}

}  // namespace
}  // namespace tavo
