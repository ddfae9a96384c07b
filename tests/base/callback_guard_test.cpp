/*
 * Checks that guardCallback stops whatever its body throws, writes one PANIC line with the trace
 * where one is given, and answers with the fallback, while a body that returns keeps its own
 * answer and logs nothing.
 */
#include "base/callback_guard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/logging.h"

namespace tavo {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;

class LogCapture {
 public:
  LogCapture() {
    logging::setSink([this](std::string_view line) { lines.emplace_back(line); });
  }
  // Takes the sink away before lines is destroyed; a line logged later would otherwise be appended
  // through a dangling this.
  ~LogCapture() { logging::setSink({}); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::vector<std::string> lines;
};

std::string fakeTrace() {
  return "frame 1\nframe 2";
}

TEST(CallbackGuard, FailureIsLoggedWithItsTraceAndTheFallbackAnswers) {
  LogCapture log;
  const long result = guardCallback(
      "keyboardHookProc", fakeTrace, []() -> long { throw std::runtime_error("boom"); },
      [] { return 7L; });
  EXPECT_EQ(result, 7);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_THAT(log.lines[0], EndsWith(" PANIC in keyboardHookProc: boom\nframe 1\nframe 2\n"));

  // A body that answers is not second-guessed.
  EXPECT_EQ(guardCallback(
                "x", fakeTrace, [] { return 1L; }, [] { return 7L; }),
            1);
  EXPECT_EQ(log.lines.size(), 1u);
}

TEST(CallbackGuard, AnythingThrownStopsAtTheGuard) {
  LogCapture log;
  int after = 0;
  // An int carries no message, so the line ends in unknown exception; without a trace function
  // nothing follows it.
  guardCallback("trayWndProc", [] { throw 42; });
  guardCallback("shutdown thread", [&] { ++after; });
  EXPECT_EQ(after, 1);
  EXPECT_THAT(log.lines, ElementsAre(EndsWith(" PANIC in trayWndProc: unknown exception\n")));
}

}  // namespace
}  // namespace tavo
