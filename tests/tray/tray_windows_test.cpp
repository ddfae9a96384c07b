// The tray's hidden window and icon, with Shell_NotifyIconW replaced by a
// recorder so that every icon description sent can be inspected.
#include "tray/tray_windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/logging.h"
#include "engine/app.h"
#include "tray/exclude_command.h"

namespace tavo::tray {
namespace {

struct Sent {
  DWORD message;
  NOTIFYICONDATAW data;
};

std::wstring wide(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}

class TrayShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetTrayEnabled();
    logging::setSink([this](std::string_view line) { logged_.emplace_back(line); });
  }
  void TearDown() override {
    logging::setSink({});
    resetTrayEnabled();
  }

  TrayServices services() {
    TrayServices s;
    s.notifyIcon = [this](DWORD message, const NOTIFYICONDATAW& data) {
      sent_.push_back({message, data});
      return message != NIM_ADD || iconAreaExists_;
    };
    s.keyboardHookReady = [this] { return hookReady_; };
    s.frontmostApp = [this] {
      ++frontmostAsked_;
      return frontmost_;
    };
    s.excludeApp = [this](std::string_view app) {
      excluded_.emplace_back(app);
      PauseResult result;
      result.error = Error("cannot save settings");
      return result;
    };
    s.beforeExit = [this] { events_.push_back("before exit"); };
    s.endProcess = [this](int status) { events_.push_back("end " + std::to_string(status)); };
    s.openCustomDictionary = [] { return Error("cannot start notepad"); };
    s.sessionResumed = [this] { events_.push_back("session resumed"); };
    return s;
  }

  LRESULT deliver(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendMessageW(shell_.window(), message, wParam, lParam);
  }
  void restartTaskbar() { deliver(RegisterWindowMessageW(L"TaskbarCreated")); }
  void command(std::uint32_t number) { deliver(WM_COMMAND, number, 0); }

  std::vector<Sent> balloons() const {
    std::vector<Sent> shown;
    for (const Sent& s : sent_) {
      if (s.data.uFlags & NIF_INFO) shown.push_back(s);
    }
    return shown;
  }
  std::wstring lastTip() const { return sent_.back().data.szTip; }

  bool iconAreaExists_ = true;
  bool hookReady_ = true;
  std::string frontmost_ = "notepad";
  int frontmostAsked_ = 0;
  std::vector<std::string> excluded_;
  std::vector<Sent> sent_;
  std::vector<std::string> events_;
  std::vector<std::string> logged_;
  TrayShell shell_{services()};
};

TEST_F(TrayShellTest, StartAddsTheIconOfAHiddenWindow) {
  shell_.start();
  ASSERT_NE(shell_.window(), nullptr);
  wchar_t className[64] = {};
  GetClassNameW(shell_.window(), className, 64);
  EXPECT_STREQ(className, L"TavoHiddenWindow");
  EXPECT_FALSE(IsWindowVisible(shell_.window()));

  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].message, static_cast<DWORD>(NIM_ADD));
  const NOTIFYICONDATAW& icon = sent_[0].data;
  EXPECT_EQ(icon.cbSize, 976u);
  EXPECT_EQ(icon.hWnd, shell_.window());
  EXPECT_EQ(icon.uID, 1u);
  EXPECT_EQ(icon.uFlags, 7u);
  EXPECT_EQ(icon.uCallbackMessage, 0x401u);
  EXPECT_NE(icon.hIcon, nullptr);
  EXPECT_STREQ(icon.szTip, L"Tavo");
  EXPECT_TRUE(shell_.ready());
}

TEST_F(TrayShellTest, OnlyTheLatestHeldBackNotificationAppearsWithTheIcon) {
  iconAreaExists_ = false;
  shell_.showMessage("first", "one");
  shell_.start();
  shell_.showMessage("second", "two");
  EXPECT_FALSE(shell_.ready());
  EXPECT_TRUE(balloons().empty());

  iconAreaExists_ = true;
  restartTaskbar();
  ASSERT_EQ(balloons().size(), 1u);
  const Sent balloon = balloons()[0];
  EXPECT_EQ(balloon.message, static_cast<DWORD>(NIM_MODIFY));
  EXPECT_EQ(balloon.data.uFlags, 23u);
  EXPECT_STREQ(balloon.data.szInfoTitle, L"second");
  EXPECT_STREQ(balloon.data.szInfo, L"two");
  // Later tooltip changes do not repeat it.
  shell_.setState(true, true);
  EXPECT_EQ(sent_.back().data.uFlags, 7u);
}

TEST_F(TrayShellTest, TaskbarRestartBringsTheIconBackWithItsTooltip) {
  shell_.start();
  shell_.setState(false, true);
  restartTaskbar();
  EXPECT_EQ(sent_.back().message, static_cast<DWORD>(NIM_ADD));
  EXPECT_EQ(lastTip(), wide(u"Tavo — приостановлен"));
}

TEST_F(TrayShellTest, LongNotificationTextsAreCutToTheirFields) {
  shell_.start();
  shell_.showMessage(std::string(100, 't'), std::string(300, 'x'));
  const Sent balloon = balloons().at(0);
  EXPECT_EQ(std::wstring(balloon.data.szInfoTitle), std::wstring(63, L't'));
  EXPECT_EQ(std::wstring(balloon.data.szInfo), std::wstring(255, L'x'));
}

TEST_F(TrayShellTest, PauseCommandFlipsTheSwitchAndTheTooltip) {
  shell_.start();
  command(kCommandTogglePause);
  EXPECT_FALSE(isTrayEnabled());
  EXPECT_EQ(lastTip(), wide(u"Tavo — приостановлен"));

  hookReady_ = false;
  command(kCommandTogglePause);
  EXPECT_TRUE(isTrayEnabled());
  EXPECT_EQ(lastTip(), wide(u"Tavo — ждёт запуска"));
  EXPECT_TRUE(balloons().empty());
}

TEST_F(TrayShellTest, ExcludeAndDictionaryCommandsReportFailures) {
  shell_.start();
  command(kCommandExcludeApp);
  frontmost_ = std::string(kOwnAppId);
  command(kCommandExcludeApp);
  command(kCommandOpenDictionary);

  const std::vector<Sent> shown = balloons();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(std::wstring(shown[0].data.szInfoTitle), wide(u"Не удалось приостановить"));
  EXPECT_STREQ(shown[0].data.szInfo, L"cannot save settings");
  // The program in front is asked once per command; the program's own
  // identifier is refused before anything is excluded.
  EXPECT_EQ(frontmostAsked_, 2);
  EXPECT_EQ(excluded_, std::vector<std::string>{"notepad"});
  EXPECT_EQ(std::wstring(shown[1].data.szInfo),
            wide(u"Программа запущена от имени администратора — Tavo в ней и так не исправляет "
                 u"текст"));
  EXPECT_EQ(std::wstring(shown[2].data.szInfoTitle), wide(u"Не удалось открыть словарь"));
  EXPECT_STREQ(shown[2].data.szInfo, L"cannot start notepad");
}

TEST_F(TrayShellTest, SessionEndCloseAndQuitRunTheCleanUpAndEnd) {
  shell_.start();
  deliver(WM_ENDSESSION, 0);  // the end of the session was cancelled
  EXPECT_TRUE(events_.empty());

  const struct {
    UINT message;
    WPARAM wParam;
  } ways[] = {{WM_ENDSESSION, 1}, {WM_CLOSE, 0}, {WM_COMMAND, kCommandQuit}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.message);
    events_.clear();
    logged_.clear();
    sent_.clear();
    deliver(way.message, way.wParam);
    EXPECT_EQ(events_, (std::vector<std::string>{"before exit", "end 0"}));
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].message, static_cast<DWORD>(NIM_DELETE));
    ASSERT_EQ(logged_.size(), 1u);
    EXPECT_TRUE(logged_[0].ends_with("Quit from tray\n"));
  }
}

TEST_F(TrayShellTest, UnlockingOrReconnectingTheSessionIsReported) {
  shell_.start();
  const std::pair<WPARAM, bool> changes[] = {
      {WTS_SESSION_LOCK, false},   {WTS_SESSION_UNLOCK, true}, {WTS_CONSOLE_DISCONNECT, false},
      {WTS_CONSOLE_CONNECT, true}, {WTS_REMOTE_CONNECT, true}, {WTS_SESSION_LOGOFF, false},
  };
  for (const auto& [change, reported] : changes) {
    SCOPED_TRACE(change);
    events_.clear();
    EXPECT_EQ(deliver(WM_WTSSESSION_CHANGE, change, 1), 0);
    EXPECT_EQ(events_,
              reported ? std::vector<std::string>{"session resumed"} : std::vector<std::string>{});
  }
}

TEST_F(TrayShellTest, IconMessagesOtherThanButtonReleasesDoNothing) {
  shell_.start();
  sent_.clear();
  for (LPARAM mouse : {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MOUSEMOVE}) {
    EXPECT_EQ(deliver(kTrayCallbackMessage, 1, mouse), 0);
  }
  EXPECT_TRUE(sent_.empty());
  EXPECT_TRUE(events_.empty());
}

// Set by the guard timer, which ends a loop the window failed to end.
bool loopOutlived = false;

void CALLBACK endOutlivedLoop(HWND, UINT, UINT_PTR, DWORD) {
  loopOutlived = true;
  PostQuitMessage(1);
}

TEST_F(TrayShellTest, DestroyEndsTheMessageLoop) {
  shell_.start();
  deliver(WM_DESTROY);
  MSG quit{};
  EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE))
      << "the window posted no WM_QUIT";
  // The loop must return at that WM_QUIT; a generous guard keeps a broken
  // window from hanging the test and makes it fail instead.
  loopOutlived = false;
  const UINT_PTR guard = SetTimer(nullptr, 0, 10000, endOutlivedLoop);
  ASSERT_NE(guard, 0u);
  runAppLoop();
  KillTimer(nullptr, guard);
  EXPECT_FALSE(loopOutlived) << "the loop ran on after WM_DESTROY";
}

}  // namespace
}  // namespace tavo::tray
