// The password-field rules against the system's real answers about real
// edit controls. Wine's UI Automation has no client object, so that path is
// tested through the fake of secret_field_test; here it only has to say
// that it cannot answer.
#include "win/secret_field_windows.h"

#include <windows.h>

#include <objbase.h>

#include <gtest/gtest.h>

namespace tavo::win {
namespace {

class PasswordEditWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = CreateWindowExW(0, L"STATIC", L"secret field test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                           0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(top_, nullptr);
    secret_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_PASSWORD, 0, 0, 200, 24,
                              top_, nullptr, nullptr, nullptr);
    plain_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 0, 30, 200, 24, top_, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(secret_, nullptr);
    ASSERT_NE(plain_, nullptr);
  }
  void TearDown() override { DestroyWindow(top_); }

  static WindowHandle handle(HWND window) { return reinterpret_cast<WindowHandle>(window); }

  HWND top_ = nullptr;
  HWND secret_ = nullptr;
  HWND plain_ = nullptr;
};

TEST_F(PasswordEditWindow, TheStyleOfTheFocusedEditDecides) {
  HWND focused = secret_;
  SecretFieldQueries queries = systemSecretFieldQueries();
  queries.focusedWindow = [&focused] { return handle(focused); };
  SecretFieldTracker tracker;
  const SecretFieldTracker::Clock::time_point now{};

  EXPECT_EQ(queries.className(handle(secret_)), "Edit");
  tracker.inputSeen(now, queries);
  EXPECT_TRUE(tracker.secret());
  focused = plain_;
  tracker.inputSeen(now, queries);
  EXPECT_FALSE(tracker.secret());

  // Showing the password drops the style, and the field is ordinary again.
  focused = secret_;
  tracker.inputSeen(now, queries);
  ASSERT_TRUE(tracker.secret());
  SendMessageW(secret_, EM_SETPASSWORDCHAR, 0, 0);
  tracker.inputSeen(now, queries);
  EXPECT_FALSE(tracker.secret());
}

TEST_F(PasswordEditWindow, TheFocusedControlIsFoundThroughTheForegroundThread) {
  SetForegroundWindow(top_);
  SetFocus(secret_);
  if (GetForegroundWindow() != top_) {
    GTEST_SKIP() << "this display gives the test's window no foreground";
  }
  const SecretFieldQueries queries = systemSecretFieldQueries();
  EXPECT_EQ(queries.focusedWindow(), handle(secret_));
  SetFocus(plain_);
  EXPECT_EQ(queries.focusedWindow(), handle(plain_));
}

TEST(AutomationClient, AnswersNothingRatherThanFailWhenItCannotAsk) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  {
    const AutomationClient client;
    if (client.available()) {
      // Windows 8 and later: the client of the interface with time-outs.
      EXPECT_TRUE(client.timeoutsSet());
      (void)client.focusedIsPassword();
    } else {
      EXPECT_EQ(client.focusedIsPassword(), std::nullopt);
    }
  }
  CoUninitialize();
}

}  // namespace
}  // namespace tavo::win
