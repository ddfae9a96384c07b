#include "win/secret_field.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace tavo::win {
namespace {

using Clock = SecretFieldTracker::Clock;

// The system's answers: windows with their class and style, the focused
// one, and what UI Automation says of the focused element.
class FakeSystem {
 public:
  std::map<WindowHandle, std::pair<std::string, std::uint32_t>> windows;
  WindowHandle focused = 0;
  std::optional<bool> automation;
  int automationAsked = 0;
  std::function<void()> duringAutomation;

  SecretFieldQueries queries() {
    SecretFieldQueries q;
    q.focusedWindow = [this] { return focused; };
    q.className = [this](WindowHandle w) {
      auto found = windows.find(w);
      return found == windows.end() ? std::string() : found->second.first;
    };
    q.style = [this](WindowHandle w) {
      auto found = windows.find(w);
      return found == windows.end() ? 0U : found->second.second;
    };
    q.automationIsPassword = [this] {
      ++automationAsked;
      if (duringAutomation) duringAutomation();
      return automation;
    };
    return q;
  }
};

constexpr std::uint32_t kChildStyle = 0x50010000;  // WS_CHILD | WS_VISIBLE | WS_TABSTOP

TEST(SecretField, JudgesTheFocusedControlByItsClassStyleOrByUIAutomation) {
  struct Case {
    const char* className;
    std::uint32_t style;
    std::optional<bool> automation;
    bool secret;
    bool asksAutomation;
  };
  const Case cases[] = {
      {"Edit", kChildStyle | kEditPasswordStyle, std::nullopt, true, false},
      {"EDIT", kChildStyle | kEditPasswordStyle, std::nullopt, true, false},
      // A classic edit control's style is the answer; UI Automation is not asked.
      {"Edit", kChildStyle, true, false, false},
      {"RichEdit20W", kChildStyle | kEditPasswordStyle, std::nullopt, true, false},
      {"RICHEDIT50W", kChildStyle, std::nullopt, false, false},
      {"WindowsForms10.EDIT.app.0.141b42a_r9_ad1", kChildStyle | kEditPasswordStyle, std::nullopt,
       true, false},
      // The same bit is BS_LEFTTEXT on a button: only UI Automation can say.
      {"Button", kChildStyle | kEditPasswordStyle, std::nullopt, false, true},
      {"Chrome_RenderWidgetHostHWND", kChildStyle, true, true, true},
      {"Chrome_RenderWidgetHostHWND", kChildStyle, false, false, true},
      {"Windows.UI.Core.CoreWindow", kChildStyle, std::nullopt, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    FakeSystem system;
    system.windows[10] = {c.className, c.style};
    system.focused = 10;
    system.automation = c.automation;
    SecretFieldTracker tracker;
    tracker.focusChanged(Clock::time_point{}, system.queries());
    EXPECT_EQ(tracker.secret(), c.secret);
    EXPECT_EQ(system.automationAsked > 0, c.asksAutomation);
  }

  // No focused control at all (a console, a game): UI Automation decides.
  FakeSystem system;
  system.automation = true;
  SecretFieldTracker tracker;
  tracker.inputSeen(Clock::time_point{}, system.queries());
  EXPECT_TRUE(tracker.secret());
}

TEST(SecretField, InputNoticesAFocusMoveThatWasNotReported) {
  FakeSystem system;
  system.windows[1] = {"Edit", kChildStyle};
  system.windows[2] = {"Edit", kChildStyle | kEditPasswordStyle};
  system.focused = 1;
  SecretFieldTracker tracker;
  const SecretFieldQueries queries = system.queries();
  Clock::time_point now{};
  tracker.inputSeen(now, queries);
  EXPECT_FALSE(tracker.secret());

  system.focused = 2;
  tracker.inputSeen(now, queries);
  EXPECT_TRUE(tracker.secret());

  // The program shows the password (EM_SETPASSWORDCHAR 0 drops the style).
  system.windows[2].second = kChildStyle;
  tracker.inputSeen(now, queries);
  EXPECT_FALSE(tracker.secret());
  EXPECT_EQ(system.automationAsked, 0);
}

TEST(SecretField, UIAutomationIsAskedAgainOnlyAfterAPauseOrAFocusEvent) {
  FakeSystem system;
  system.windows[7] = {"Chrome_RenderWidgetHostHWND", kChildStyle};
  system.focused = 7;
  system.automation = false;
  SecretFieldTracker tracker;
  const SecretFieldQueries queries = system.queries();
  const Clock::time_point start{};
  tracker.inputSeen(start, queries);
  ASSERT_EQ(system.automationAsked, 1);

  // The page moved its focus to its password field without a focus event.
  system.automation = true;
  const auto early = start + SecretFieldTracker::kAutomationRecheck - std::chrono::milliseconds(1);
  tracker.inputSeen(early, queries);
  EXPECT_EQ(system.automationAsked, 1);
  EXPECT_FALSE(tracker.secret());
  tracker.inputSeen(start + SecretFieldTracker::kAutomationRecheck, queries);
  EXPECT_EQ(system.automationAsked, 2);
  EXPECT_TRUE(tracker.secret());

  // A reported focus change asks at once, however recent the last answer.
  system.automation = false;
  tracker.focusChanged(start + SecretFieldTracker::kAutomationRecheck, queries);
  EXPECT_EQ(system.automationAsked, 3);
  EXPECT_FALSE(tracker.secret());
}

TEST(SecretField, AFieldCountsAsOrdinaryWhileUIAutomationHasNotAnswered) {
  FakeSystem system;
  system.windows[1] = {"Edit", kChildStyle | kEditPasswordStyle};
  system.windows[2] = {"MozillaWindowClass", kChildStyle};
  system.focused = 1;
  SecretFieldTracker tracker;
  const SecretFieldQueries queries = system.queries();
  tracker.focusChanged(Clock::time_point{}, queries);
  ASSERT_TRUE(tracker.secret());

  // From a password field to a window only UI Automation can judge: the
  // hook reads "ordinary" while the question is under way, and after a
  // failure or time-out too.
  std::optional<bool> seenDuring;
  system.duringAutomation = [&] { seenDuring = tracker.secret(); };
  system.focused = 2;
  tracker.inputSeen(Clock::time_point{}, queries);
  EXPECT_EQ(seenDuring, false);
  EXPECT_FALSE(tracker.secret());
}

}  // namespace
}  // namespace tavo::win
