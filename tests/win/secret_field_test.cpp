#include "win/secret_field.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace tavo::win {
namespace {

using Clock = SecretFieldTracker::Clock;
using Answer = AutomationAnswer;

// The system's answers: windows with their class, real class and style,
// the focused one, and what UI Automation says of the focused element.
class FakeSystem final : public FocusFacts {
 public:
  struct Window {
    std::string className;
    std::uint32_t style = 0;
    std::string realClassName;
  };
  std::map<WindowHandle, Window> windows;
  WindowHandle focused = 0;
  Answer automation = Answer::noAnswer;
  int automationAsked = 0;
  std::function<void()> duringAutomation;

  WindowHandle focusedWindow() override { return focused; }
  std::string className(WindowHandle w) override { return window(w).className; }
  std::string realClassName(WindowHandle w) override { return window(w).realClassName; }
  std::uint32_t style(WindowHandle w) override { return window(w).style; }
  AutomationAnswer automationIsPassword() override {
    ++automationAsked;
    if (duringAutomation) duringAutomation();
    return automation;
  }

 private:
  Window window(WindowHandle w) const {
    const auto found = windows.find(w);
    return found == windows.end() ? Window{} : found->second;
  }
};

constexpr std::uint32_t kChildStyle = 0x50010000;  // WS_CHILD | WS_VISIBLE | WS_TABSTOP

TEST(SecretField, JudgesTheFocusedControlByItsClassStyleOrByUiAutomation) {
  struct Case {
    const char* className;
    const char* realClassName;
    std::uint32_t style;
    Answer automation;
    bool secret;
    bool asksAutomation;
  };
  const Case cases[] = {
      {"Edit", "Edit", kChildStyle | kEditPasswordStyle, Answer::noAnswer, true, false},
      {"EDIT", "", kChildStyle | kEditPasswordStyle, Answer::noAnswer, true, false},
      // A classic edit control's style is the answer; UI Automation is not asked.
      {"Edit", "Edit", kChildStyle, Answer::password, false, false},
      {"RichEdit20W", "", kChildStyle | kEditPasswordStyle, Answer::noAnswer, true, false},
      {"RICHEDIT50W", "", kChildStyle, Answer::noAnswer, false, false},
      {"WindowsForms10.EDIT.app.0.141b42a_r9_ad1", "", kChildStyle | kEditPasswordStyle,
       Answer::noAnswer, true, false},
      // A program's own class made from the edit control (a superclass) is
      // judged by the class it was made from.
      {"ThunderRT6TextBox", "Edit", kChildStyle | kEditPasswordStyle, Answer::ordinary, true,
       false},
      {"TMaskEdit", "Edit", kChildStyle, Answer::password, false, false},
      // The same bit is BS_LEFTTEXT on a button: only UI Automation can say.
      {"Button", "Button", kChildStyle | kEditPasswordStyle, Answer::ordinary, false, true},
      {"Chrome_RenderWidgetHostHWND", "", kChildStyle, Answer::password, true, true},
      {"Chrome_RenderWidgetHostHWND", "", kChildStyle, Answer::ordinary, false, true},
      // No answer yet: the field counts as a password field (fail closed).
      {"Chrome_RenderWidgetHostHWND", "", kChildStyle, Answer::noAnswer, true, true},
      // A system without UI Automation can never tell: ordinary.
      {"Windows.UI.Core.CoreWindow", "", kChildStyle, Answer::unavailable, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    FakeSystem system;
    system.windows[10] = {c.className, c.style, c.realClassName};
    system.focused = 10;
    system.automation = c.automation;
    SecretFieldTracker tracker;
    tracker.focusChanged(Clock::time_point{}, system);
    EXPECT_EQ(tracker.secret(), c.secret);
    EXPECT_EQ(tracker.secretFor(10), c.secret);
    EXPECT_EQ(system.automationAsked > 0, c.asksAutomation);
  }

  // No focused control at all (a console, a game): UI Automation decides.
  FakeSystem system;
  system.automation = Answer::password;
  SecretFieldTracker tracker;
  tracker.inputSeen(Clock::time_point{}, system);
  EXPECT_TRUE(tracker.secretFor(0));
  system.automation = Answer::ordinary;
  tracker.focusChanged(Clock::time_point{}, system);
  EXPECT_FALSE(tracker.secretFor(0));
}

TEST(SecretField, NothingIsOrdinaryBeforeTheFirstLook) {
  SecretFieldTracker tracker;
  EXPECT_TRUE(tracker.secretFor(0));
  EXPECT_TRUE(tracker.secretFor(5));
}

TEST(SecretField, InputNoticesFocusMoveThatWasNotReported) {
  FakeSystem system;
  system.windows[1] = {"Edit", kChildStyle, ""};
  system.windows[2] = {"Edit", kChildStyle | kEditPasswordStyle, ""};
  system.focused = 1;
  SecretFieldTracker tracker;
  Clock::time_point now{};
  tracker.inputSeen(now, system);
  EXPECT_FALSE(tracker.secretFor(1));

  // The hook sees the focus in another window before the watch has looked:
  // that window is not judged yet.
  system.focused = 2;
  EXPECT_TRUE(tracker.secretFor(2));
  tracker.inputSeen(now, system);
  EXPECT_TRUE(tracker.secretFor(2));

  // The program shows the password (EM_SETPASSWORDCHAR 0 drops the style).
  system.windows[2].style = kChildStyle;
  tracker.inputSeen(now, system);
  EXPECT_FALSE(tracker.secretFor(2));
  EXPECT_EQ(system.automationAsked, 0);
}

TEST(SecretField, UiAutomationIsAskedAgainOnlyAfterPauseOrFocusEvent) {
  FakeSystem system;
  system.windows[7] = {"Chrome_RenderWidgetHostHWND", kChildStyle, ""};
  system.focused = 7;
  system.automation = Answer::ordinary;
  SecretFieldTracker tracker;
  const Clock::time_point start{};
  tracker.inputSeen(start, system);
  ASSERT_EQ(system.automationAsked, 1);

  // The page moved its focus to its password field without a focus event.
  system.automation = Answer::password;
  const auto early = start + SecretFieldTracker::kAutomationRecheck - std::chrono::milliseconds(1);
  tracker.inputSeen(early, system);
  EXPECT_EQ(system.automationAsked, 1);
  EXPECT_FALSE(tracker.secretFor(7));
  tracker.inputSeen(start + SecretFieldTracker::kAutomationRecheck, system);
  EXPECT_EQ(system.automationAsked, 2);
  EXPECT_TRUE(tracker.secretFor(7));

  // A reported focus change asks at once, however recent the last answer.
  system.automation = Answer::ordinary;
  tracker.focusChanged(start + SecretFieldTracker::kAutomationRecheck, system);
  EXPECT_EQ(system.automationAsked, 3);
  EXPECT_FALSE(tracker.secretFor(7));
}

TEST(SecretField, FieldCountsAsPasswordUntilUiAutomationFirstAnswers) {
  FakeSystem system;
  system.windows[1] = {"Edit", kChildStyle, ""};
  system.windows[2] = {"MozillaWindowClass", kChildStyle, ""};
  system.focused = 1;
  SecretFieldTracker tracker;
  Clock::time_point now{};
  tracker.focusChanged(now, system);
  ASSERT_FALSE(tracker.secretFor(1));

  // From an ordinary field to a window only UI Automation can judge: the
  // hook reads "password" while the question is under way, and after a
  // failure or time-out too.
  std::optional<bool> seenDuring;
  system.duringAutomation = [&] { seenDuring = tracker.secretFor(2); };
  system.focused = 2;
  system.automation = Answer::noAnswer;
  tracker.focusChanged(now, system);
  EXPECT_EQ(seenDuring, true);
  EXPECT_TRUE(tracker.secretFor(2));

  // Unanswered, the field is asked again at the next key, without the pause.
  system.automation = Answer::ordinary;
  tracker.inputSeen(now + std::chrono::milliseconds(1), system);
  EXPECT_EQ(system.automationAsked, 2);
  EXPECT_FALSE(tracker.secretFor(2));

  // Another field of the same window: password again until it answers.
  system.automation = Answer::noAnswer;
  tracker.focusChanged(now + std::chrono::milliseconds(2), system);
  EXPECT_TRUE(tracker.secretFor(2));
}

TEST(SecretField, FailedAskAgainKeepsTheLastAnswer) {
  for (const Answer known : {Answer::password, Answer::ordinary}) {
    FakeSystem system;
    system.windows[3] = {"Chrome_RenderWidgetHostHWND", kChildStyle, ""};
    system.focused = 3;
    system.automation = known;
    SecretFieldTracker tracker;
    const Clock::time_point start{};
    tracker.focusChanged(start, system);
    const bool secret = known == Answer::password;
    ASSERT_EQ(tracker.secretFor(3), secret);

    system.automation = Answer::noAnswer;
    tracker.inputSeen(start + SecretFieldTracker::kAutomationRecheck, system);
    EXPECT_EQ(system.automationAsked, 2);
    EXPECT_EQ(tracker.secretFor(3), secret);
  }
}

TEST(SecretField, KeyOrClickThatMayMoveTheFocusHoldsUntilTheFocusIsJudgedAgain) {
  FakeSystem system;
  system.windows[4] = {"Chrome_RenderWidgetHostHWND", kChildStyle, ""};
  system.focused = 4;
  system.automation = Answer::ordinary;
  SecretFieldTracker tracker;
  Clock::time_point now{};
  tracker.focusChanged(now, system);
  ASSERT_FALSE(tracker.secretFor(4));

  // Tab in a page: same window, the next field is its password field.
  tracker.focusMayMove();
  EXPECT_TRUE(tracker.moveUnjudged());
  EXPECT_TRUE(tracker.secretFor(4));
  // Input seen before the page moved its focus does not settle the move.
  tracker.inputSeen(now + SecretFieldTracker::kAutomationRecheck, system);
  EXPECT_TRUE(tracker.secretFor(4));
  system.automation = Answer::password;
  tracker.settled(now + SecretFieldTracker::kAutomationRecheck, system);
  EXPECT_FALSE(tracker.moveUnjudged());
  EXPECT_TRUE(tracker.secretFor(4));

  // A move noted while a look is under way is not covered by that look.
  system.automation = Answer::ordinary;
  system.duringAutomation = [&] { tracker.focusMayMove(); };
  tracker.focusChanged(now, system);
  EXPECT_TRUE(tracker.moveUnjudged());
  EXPECT_TRUE(tracker.secretFor(4));
  system.duringAutomation = nullptr;
  tracker.settled(now, system);
  EXPECT_FALSE(tracker.secretFor(4));
}

}  // namespace
}  // namespace tavo::win
