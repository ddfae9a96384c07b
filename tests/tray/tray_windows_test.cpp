// The tray's hidden window and icon, with Shell_NotifyIconW replaced by a
// recorder so that every icon description sent can be inspected. The test
// program carries tavo.exe's icons, so the state icons are the real ones.
#include "tray/tray_windows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "base/wide_text_windows.h"
#include "engine/platform.h"
#include "tray/exclude_command.h"
#include "tray/start_with_windows_windows.h"

namespace tavo::tray {
namespace {

// One recorded call to the shell. The description is held by value, so a later change to the
// sender's structure does not alter the record.
struct Sent {
  DWORD message;
  NOTIFYICONDATAW data;
};

std::wstring wide(std::u16string_view text) {
  // Copies unit by unit, which keeps surrogate pairs intact because wchar_t is 16 bits on Windows.
  return std::wstring(text.begin(), text.end());
}

// The tooltip of a state: "Tavo <version> — <state>".
std::wstring tip(std::u16string_view state) {
  const std::string version = TAVO_VERSION;
  // The version is widened character by character, which is enough for ASCII.
  return L"Tavo " + std::wstring(version.begin(), version.end()) + L" — " + wide(state);
}

// Gives the icon's width in pixels, or 0 when the handle cannot be read, so a bad handle fails a
// size comparison.
int iconWidth(HICON icon) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return 0;
  BITMAP bitmap{};
  // A monochrome icon has no colour bitmap; its mask has the same width and stands in for it.
  GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
  // GetIconInfo hands out copies of both bitmaps, and the caller has to delete them.
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  return bitmap.bmWidth;
}

// Runs a real TrayShell and its real window against a fake system and program. Tests set the plain
// fields to choose what the fake answers, drive the shell through window messages or menu
// commands, and then read the recorded calls, events and log lines.
class TrayShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The switch is shared by the whole process, so it is reset before and after each test to keep
    // one test's pause out of the next.
    resetTrayEnabled();
    logging::setSink([this](std::string_view line) { logged_.emplace_back(line); });
  }
  void TearDown() override {
    // The sink captures the fixture, so it is removed while the fixture still exists.
    logging::setSink({});
    resetTrayEnabled();
  }

  // The system and the program as the tray sees them: every icon message
  // and every request is recorded in the fixture, the window is real.
  class FakeTray final : public SystemTray, public TrayProgram {
   public:
    explicit FakeTray(TrayShellTest& test) : test_(test) {}
    bool notifyIcon(DWORD message, const NOTIFYICONDATAW& data) override {
      // Guards the record in case the shell is called from another thread. Both lists grow under
      // one lock, so equal indexes describe the same call.
      std::lock_guard lock(test_.sentMu_);
      test_.sent_.push_back({message, data});
      test_.sentOn_.push_back(GetCurrentThreadId());
      // Adding is the one message that can fail here, as it does without a taskbar; changes and
      // removals report success.
      return message != NIM_ADD || test_.iconAreaExists_;
    }
    bool startsWithWindows() override { return test_.startsWithWindows_; }
    Error setStartWithWindows(bool on) override {
      // A refused write leaves the flag as it was, like a registry key that cannot be written.
      if (test_.runKeyLocked_) return Error("access denied");
      test_.startsWithWindows_ = on;
      return Error();
    }
    Error openCustomDictionary() override { return Error("cannot start notepad"); }

    bool keyboardHookReady() override { return test_.hookReady_; }
    std::string frontmostApp() override {
      ++test_.frontmostAsked_;
      return test_.frontmost_;
    }
    // Notes the request and then fails it, so the exclusion command takes its error path.
    PauseResult excludeApp(std::string_view app) override {
      test_.excluded_.emplace_back(app);
      PauseResult result;
      result.error = Error("cannot save settings");
      return result;
    }
    void sessionResumed() override { test_.events_.push_back("session resumed"); }
    void beforeExit() override { test_.events_.push_back("before exit"); }
    // Records the status and returns, where the real call would end the process. Code after it
    // therefore still runs, and one test can try several ways of quitting.
    void endProcess(int status) override {
      test_.events_.push_back("end " + std::to_string(status));
    }

   private:
    TrayShellTest& test_;
  };

  // The icon messages go to a list of their own.
  class OtherIcon final : public SystemTray {
   public:
    // Holds a reference to the caller's list, which lets a test read the messages sent while a
    // local shell is being destroyed.
    OtherIcon(std::vector<Sent>& sent, bool answer) : sent_(sent), answer_(answer) {}
    bool notifyIcon(DWORD message, const NOTIFYICONDATAW& data) override {
      sent_.push_back({message, data});
      return answer_;
    }

   private:
    std::vector<Sent>& sent_;
    bool answer_;
  };

  LRESULT deliver(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    // The window belongs to the test's thread, so SendMessageW calls its procedure directly and
    // the effects can be checked as soon as it returns.
    return SendMessageW(shell_.window(), message, wParam, lParam);
  }
  // Registering the same text gives the same message number across the desktop session, which is
  // how Explorer's broadcast reaches tray programs after its taskbar is created.
  void restartTaskbar() { deliver(RegisterWindowMessageW(L"TaskbarCreated")); }
  // As the menu does once a command was chosen.
  void command(MenuCommand chosen) { shell_.handleCommand(chosen); }

  // Runs the window's messages until that many balloons were shown, 5 s at most.
  void pumpUntilBalloons(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    MSG message{};
    while (balloons().size() < count && std::chrono::steady_clock::now() < deadline) {
      if (PeekMessageW(&message, shell_.window(), 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
      } else {
        // Sleeps until input arrives or 100 ms pass, so the loop does not spin and still notices
        // its deadline.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
      }
    }
  }

  std::vector<Sent> balloons() const {
    // The mutex is not recursive: a caller already holding sentMu_ would deadlock here.
    std::lock_guard lock(sentMu_);
    std::vector<Sent> shown;
    for (const Sent& s : sent_) {
      // NIF_INFO marks a description that carries balloon texts; plain icon and tooltip updates
      // lack it.
      if (s.data.uFlags & NIF_INFO) shown.push_back(s);
    }
    return shown;
  }
  // Needs at least one recorded call, since it reads the last element.
  std::wstring lastTip() const { return sent_.back().data.szTip; }
  bool loggedLine(std::string_view text) const {
    // Matches any part of a line, so a prefix added by the logger does not matter.
    for (const std::string& line : logged_) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  bool iconAreaExists_ = true;
  bool hookReady_ = true;
  bool startsWithWindows_ = false;
  bool runKeyLocked_ = false;
  std::string frontmost_ = "notepad";
  int frontmostAsked_ = 0;
  std::vector<std::string> excluded_;
  mutable std::mutex sentMu_;
  std::vector<Sent> sent_;
  // Kept apart from Sent because just the threading test needs it.
  std::vector<DWORD> sentOn_;  // the thread of each call, in the same order
  std::vector<std::string> events_;
  std::vector<std::string> logged_;
  // The order of these members matters. The shell is built last and destroyed first, and it sends
  // a removal message at its end, so the fake and the lists it writes to must still be alive then.
  FakeTray fake_{*this};
  // One object plays both roles, the program and the system.
  TrayShell shell_{fake_, fake_};
};

TEST_F(TrayShellTest, StartAddsTheIconOfHiddenWindow) {
  shell_.start();
  ASSERT_NE(shell_.window(), nullptr);
  wchar_t className[64] = {};
  GetClassNameW(shell_.window(), className, 64);
  EXPECT_STREQ(className, L"TavoHiddenWindow");
  EXPECT_FALSE(IsWindowVisible(shell_.window()));

  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].message, static_cast<DWORD>(NIM_ADD));
  const NOTIFYICONDATAW& icon = sent_[0].data;
  // The size of the full NOTIFYICONDATAW in a 64-bit build, which tells the shell which fields
  // exist.
  EXPECT_EQ(icon.cbSize, 976u);
  EXPECT_EQ(icon.hWnd, shell_.window());
  EXPECT_EQ(icon.uID, 1u);
  // NIF_MESSAGE 1, NIF_ICON 2 and NIF_TIP 4 together; no balloon is sent with the first icon.
  EXPECT_EQ(icon.uFlags, 7u);
  // WM_USER + 1, the message in which the icon reports mouse events.
  EXPECT_EQ(icon.uCallbackMessage, 0x401u);
  EXPECT_NE(icon.hIcon, nullptr);
  EXPECT_EQ(std::wstring(icon.szTip), tip(u"работает"));
  EXPECT_TRUE(shell_.ready());
}

TEST_F(TrayShellTest, OnlyTheLatestHeldBackNotificationAppearsWithTheIcon) {
  iconAreaExists_ = false;
  // Called before start, when there is neither a window nor an icon; the text has to wait.
  shell_.showMessage("first", "one");
  shell_.start();
  // Takes the place of the first text, so a single balloon is expected below.
  shell_.showMessage("second", "two");
  EXPECT_FALSE(shell_.ready());
  EXPECT_TRUE(balloons().empty());

  iconAreaExists_ = true;
  restartTaskbar();
  ASSERT_EQ(balloons().size(), 1u);
  const Sent balloon = balloons()[0];
  EXPECT_EQ(balloon.message, static_cast<DWORD>(NIM_MODIFY));
  // The usual 7 plus NIF_INFO, 16. The balloon goes out as a change to the icon, after the
  // addition has succeeded.
  EXPECT_EQ(balloon.data.uFlags, 23u);
  EXPECT_STREQ(balloon.data.szInfoTitle, L"second");
  EXPECT_STREQ(balloon.data.szInfo, L"two");
  // Later tooltip changes do not repeat it.
  shell_.setState(true, true);
  // Back to 7: a held text is dropped once shown, otherwise every state change would pop it up
  // again.
  EXPECT_EQ(sent_.back().data.uFlags, 7u);
}

// The hook thread announces the first start before its message loop runs:
// a shell call there would hold every key. Any thread's balloon goes out
// from the window's thread, including one that meets the icon's addition.
TEST_F(TrayShellTest, BalloonFromAnotherThreadIsShownFromTheWindowsThread) {
  iconAreaExists_ = false;
  shell_.start();
  // The icon does not exist yet, so this text is both held back and sent from a foreign thread.
  std::thread early([this] { shell_.showMessage("Tavo работает", "early"); });
  early.join();
  iconAreaExists_ = true;
  restartTaskbar();
  // The test's thread created the window, so messages posted to it are handled only while this
  // thread pumps.
  pumpUntilBalloons(1);
  ASSERT_EQ(balloons().size(), 1u);
  EXPECT_STREQ(balloons()[0].data.szInfo, L"early");

  std::thread later([this] { shell_.showMessage("Tavo работает", "later"); });
  later.join();
  {
    // The inner scope releases the lock before pumpUntilBalloons, which takes the same mutex
    // through balloons().
    std::lock_guard lock(sentMu_);
    for (std::size_t i = 0; i < sent_.size(); ++i) {
      // Checked before pumping, so a call made straight from the second thread would already be in
      // the list.
      EXPECT_EQ(sentOn_[i], GetCurrentThreadId()) << "call " << i << " to the shell";
    }
  }
  pumpUntilBalloons(2);
  ASSERT_EQ(balloons().size(), 2u);
  EXPECT_STREQ(balloons()[1].data.szInfo, L"later");
  // Taken after the last use of balloons(), since the lock is now held to the end of the test.
  std::lock_guard lock(sentMu_);
  for (const DWORD thread : sentOn_) EXPECT_EQ(thread, GetCurrentThreadId());
}

TEST_F(TrayShellTest, AnAdministratorsWindowInFrontIsNamedInTheTooltip) {
  shell_.start();
  // The flag is remembered separately from the switch: pausing hides the note, and resuming shows
  // it again without another call.
  shell_.setElevatedInFront(true);
  EXPECT_EQ(lastTip(), tip(u"не исправляет в окне администратора"));
  // A pause in the meantime is what the tooltip says.
  command(MenuCommand::togglePause);
  EXPECT_EQ(lastTip(), tip(u"приостановлен"));
  command(MenuCommand::togglePause);
  EXPECT_EQ(lastTip(), tip(u"не исправляет в окне администратора"));
  shell_.setElevatedInFront(false);
  EXPECT_EQ(lastTip(), tip(u"работает"));
}

TEST_F(TrayShellTest, TaskbarRestartBringsTheIconBackWithItsTooltip) {
  shell_.start();
  // Arguments are the switch, then the hook. Changing the state before the restart shows that the
  // new icon is built from the current state and not from the one at start.
  shell_.setState(false, true);
  restartTaskbar();
  EXPECT_EQ(sent_.back().message, static_cast<DWORD>(NIM_ADD));
  EXPECT_EQ(lastTip(), tip(u"приостановлен"));
}

TEST_F(TrayShellTest, LongNotificationTextsAreCutToTheirFields) {
  shell_.start();
  shell_.showMessage(std::string(100, 't'), std::string(300, 'x'));
  const Sent balloon = balloons().at(0);
  // 100 and 300 characters are cut to 63 and 255, one less than each field, which leaves room for
  // the terminator.
  EXPECT_EQ(std::wstring(balloon.data.szInfoTitle), std::wstring(63, L't'));
  EXPECT_EQ(std::wstring(balloon.data.szInfo), std::wstring(255, L'x'));
}

TEST_F(TrayShellTest, PauseCommandFlipsTheSwitchAndTheTooltip) {
  shell_.start();
  command(MenuCommand::togglePause);
  EXPECT_FALSE(isTrayEnabled());
  EXPECT_EQ(lastTip(), tip(u"приостановлен"));
  const HICON paused = sent_.back().data.hIcon;

  // Changed without telling the shell, so the waiting tooltip proves that the command asks for the
  // hook's state again.
  hookReady_ = false;
  command(MenuCommand::togglePause);
  EXPECT_TRUE(isTrayEnabled());
  EXPECT_EQ(lastTip(), tip(u"ждёт запуска"));
  const HICON waiting = sent_.back().data.hIcon;
  // Switching by menu is shown by icon and tooltip alone.
  EXPECT_TRUE(balloons().empty());

  hookReady_ = true;
  shell_.setState(true, true);
  const HICON working = sent_.back().data.hIcon;
  // Each state's own image from the program's icons, not the stand-in.
  for (const HICON icon : {paused, waiting, working}) {
    // LoadIconW returns the same shared handle for a stock icon each time, so comparing handles is
    // enough to spot the fallback.
    EXPECT_NE(icon, LoadIconW(nullptr, IDI_APPLICATION)) << "a state's icon is missing";
  }
}

TEST_F(TrayShellTest, ExcludeAndDictionaryCommandsReportFailures) {
  shell_.start();
  command(MenuCommand::excludeApp);
  // The second command finds the program's own identifier in front, which takes the refusal path
  // instead of the failed save.
  frontmost_ = std::string(kOwnAppId);
  command(MenuCommand::excludeApp);
  command(MenuCommand::openDictionary);

  const std::vector<Sent> shown = balloons();
  // One balloon for each command, in the order the commands were given.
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
  // A zero wParam says that the session is not ending after all, so nothing may be cleaned up.
  deliver(WM_ENDSESSION, 0);  // the end of the session was cancelled
  EXPECT_TRUE(events_.empty());

  const struct {
    UINT message;  // 0: the menu's command
    WPARAM wParam;
  } ways[] = {{WM_ENDSESSION, 1}, {WM_CLOSE, 0}, {0, static_cast<WPARAM>(MenuCommand::quit)}};
  // The recorded end of the process returns, so the same shell can go through all three ways in
  // turn.
  for (const auto& way : ways) {
    SCOPED_TRACE(way.message);
    // Has to come before the lists are cleared, otherwise its NIM_ADD would be counted among the
    // messages of the way under test.
    restartTaskbar();  // the icon back after the previous way took it out
    events_.clear();
    logged_.clear();
    sent_.clear();
    if (way.message == 0) {
      command(static_cast<MenuCommand>(way.wParam));
    } else {
      deliver(way.message, way.wParam);
    }
    // The order is part of the check: the clean-up has to run while the process is still there.
    EXPECT_EQ(events_, (std::vector<std::string>{"before exit", "end 0"}));
    // The removal is the one message to the shell; an icon left behind would stay in the taskbar
    // after the process is gone.
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].message, static_cast<DWORD>(NIM_DELETE));
    ASSERT_EQ(logged_.size(), 1u);
    EXPECT_TRUE(logged_[0].ends_with("Quit from tray\n"));
  }
}

TEST_F(TrayShellTest, UnlockingOrReconnectingTheSessionIsReported) {
  shell_.start();
  // Unlocking and both kinds of connecting count as a return to the session; locking,
  // disconnecting and logging off do not.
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
  // Drops the addition made by start, so an empty list means that the mouse messages sent nothing.
  sent_.clear();
  for (LPARAM mouse : {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MOUSEMOVE}) {
    // Button releases are left out because they open the menu.
    EXPECT_EQ(deliver(kTrayCallbackMessage, 1, mouse), 0);
  }
  EXPECT_TRUE(sent_.empty());
  EXPECT_TRUE(events_.empty());
}

// Set by the guard timer, which ends a loop the window failed to end.
bool loopOutlived = false;

// Runs from the loop's own dispatch and posts the WM_QUIT that the window should have posted, so
// the test fails with a message instead of hanging.
void CALLBACK endOutlivedLoop(HWND, UINT, UINT_PTR, DWORD) {
  loopOutlived = true;
  PostQuitMessage(1);
}

TEST_F(TrayShellTest, DestroyEndsTheMessageLoop) {
  shell_.start();
  deliver(WM_DESTROY);
  MSG quit{};
  // PM_NOREMOVE leaves the WM_QUIT in place, because runAppLoop below needs it to return.
  EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE))
      << "the window posted no WM_QUIT";
  // The loop must return at that WM_QUIT; a generous guard keeps a broken
  // window from hanging the test and makes it fail instead.
  loopOutlived = false;
  // A timer without a window belongs to the thread, and its callback is called when the loop
  // dispatches WM_TIMER. Ten seconds is far more than a working loop needs.
  const UINT_PTR guard = SetTimer(nullptr, 0, 10000, endOutlivedLoop);
  ASSERT_NE(guard, 0u);
  runAppLoop();
  // Stops the guard, which would otherwise fire in a later test that pumps messages on this
  // thread.
  KillTimer(nullptr, guard);
  EXPECT_FALSE(loopOutlived) << "the loop ran on after WM_DESTROY";
}

// Any program on the desktop can post WM_COMMAND to the window; only the
// menu runs commands.
TEST_F(TrayShellTest, CommandMessagesFromOutsideRunNothing) {
  shell_.start();
  sent_.clear();
  for (const MenuCommand chosen : {MenuCommand::quit, MenuCommand::togglePause,
                                   MenuCommand::excludeApp, MenuCommand::startWithWindows}) {
    const auto number = static_cast<WPARAM>(chosen);
    // Tried both ways, sent and posted, since a message can reach the window procedure directly or
    // through the queue.
    EXPECT_EQ(deliver(WM_COMMAND, number, 0), 0);
    EXPECT_TRUE(PostMessageW(shell_.window(), WM_COMMAND, number, 0));
  }
  MSG message{};
  while (PeekMessageW(&message, shell_.window(), 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  // Each command would leave its own trace: quitting an event, pausing a changed switch, the
  // others a recorded request or a changed flag.
  EXPECT_TRUE(events_.empty());
  EXPECT_TRUE(isTrayEnabled());
  EXPECT_FALSE(startsWithWindows_);
  EXPECT_TRUE(excluded_.empty());
  EXPECT_TRUE(sent_.empty());
}

TEST_F(TrayShellTest, AddingTheIconIsRetriedOnTimerWhileTheTaskbarIsBusy) {
  iconAreaExists_ = false;
  shell_.start();
  shell_.showMessage("held", "until the icon exists");
  EXPECT_FALSE(shell_.ready());
  EXPECT_TRUE(loggedLine("Tray icon not added yet"));

  // The tick is delivered by hand, so the test does not wait for the real timer; this one fails
  // because the icon area is still missing.
  deliver(WM_TIMER, kAddIconTimer);
  EXPECT_FALSE(shell_.ready());
  iconAreaExists_ = true;
  // Cleared so that the list starts with the attempt that succeeds.
  sent_.clear();
  deliver(WM_TIMER, kAddIconTimer);
  EXPECT_TRUE(shell_.ready());
  // An attempt that timed out may have added it: taken out before adding.
  ASSERT_GE(sent_.size(), 3u);
  EXPECT_EQ(sent_[0].message, static_cast<DWORD>(NIM_DELETE));
  EXPECT_EQ(sent_[1].message, static_cast<DWORD>(NIM_ADD));
  ASSERT_EQ(balloons().size(), 1u);
  EXPECT_STREQ(balloons()[0].data.szInfoTitle, L"held");

  sent_.clear();
  // Killing a timer does not take back a WM_TIMER already in the queue, so a late tick has to be
  // ignored once the icon is there.
  deliver(WM_TIMER, kAddIconTimer);  // a tick already queued
  EXPECT_TRUE(sent_.empty());
}

TEST_F(TrayShellTest, RetriesStopAfterTheirLimit) {
  iconAreaExists_ = false;
  shell_.start();
  // The failed attempt in start comes before these ticks, so the limit is reached by the end of
  // the loop.
  for (int i = 0; i < kAddIconAttempts; ++i) deliver(WM_TIMER, kAddIconTimer);
  EXPECT_FALSE(shell_.ready());
  EXPECT_TRUE(loggedLine("Tray icon not added after 30 attempts"));
  // The taskbar's restart announcement still brings it.
  iconAreaExists_ = true;
  // Giving up stops the timer's retries but does not close this second path.
  restartTaskbar();
  EXPECT_TRUE(shell_.ready());
}

TEST_F(TrayShellTest, TheIconIsTakenOutOnceWhicheverWayTheShellEnds) {
  shell_.start();
  sent_.clear();
  shell_.removeIcon();
  // The second call has to send nothing, since the icon is already gone.
  shell_.removeIcon();
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].message, static_cast<DWORD>(NIM_DELETE));

  std::vector<Sent> other;
  {
    OtherIcon system(other, true);
    // Declared after the system, so at the closing brace the shell is destroyed first and can
    // still send its removal.
    TrayShell shell(fake_, system);
    shell.start();
  }
  // One addition from start and one removal from the destructor.
  ASSERT_EQ(other.size(), 2u);
  EXPECT_EQ(other[1].message, static_cast<DWORD>(NIM_DELETE));

  // A shell whose icon never appeared sends nothing at its end.
  other.clear();
  {
    OtherIcon system(other, false);
    TrayShell shell(fake_, system);
    shell.start();
  }
  // Just the failed addition: there is no icon to take out.
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0].message, static_cast<DWORD>(NIM_ADD));
}

TEST_F(TrayShellTest, WithoutItsWindowTheShellLogsAndAddsNoIcon) {
  // A system that cannot make the window.
  class NoWindow final : public SystemTray {
   public:
    HWND createWindow() override {
      // Sets the cause that a failing window call would leave behind, so the shell has an error to
      // report.
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
  } system;
  // The program side is still the fixture's fake; only the system is replaced.
  TrayShell shell(fake_, system);
  shell.start();
  // Must return quietly although there is no window to show it from.
  shell.showMessage("title", "text");
  EXPECT_EQ(shell.window(), nullptr);
  EXPECT_FALSE(shell.ready());
  EXPECT_TRUE(sent_.empty());
  EXPECT_TRUE(loggedLine("Tray window not created: "));
}

TEST_F(TrayShellTest, StartWithWindowsCommandFlipsTheEntryAndReportsFailure) {
  shell_.start();
  // The command turns the present entry round, so the first call switches it on and the second
  // off.
  command(MenuCommand::startWithWindows);
  EXPECT_TRUE(startsWithWindows_);
  EXPECT_TRUE(loggedLine("Starts with Windows"));
  command(MenuCommand::startWithWindows);
  EXPECT_FALSE(startsWithWindows_);
  // Success is logged without a balloon; only the refused change below shows one.
  EXPECT_TRUE(balloons().empty());

  runKeyLocked_ = true;
  command(MenuCommand::startWithWindows);
  ASSERT_EQ(balloons().size(), 1u);
  EXPECT_EQ(std::wstring(balloons()[0].data.szInfoTitle),
            wide(u"Не удалось изменить запуск вместе с Windows"));
  EXPECT_STREQ(balloons()[0].data.szInfo, L"access denied");
}

TEST_F(TrayShellTest, DisplayScaleChangeReloadsTheIconAtItsSize) {
  shell_.start();
  // Each scale differs from the one before it, so every round needs a newly loaded image.
  for (const UINT dpi : {192u, 144u, 96u}) {
    SCOPED_TRACE(dpi);
    sent_.clear();
    // Both halves of wParam carry the scale, one for each axis.
    deliver(WM_DPICHANGED, MAKEWPARAM(dpi, dpi));
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].message, static_cast<DWORD>(NIM_MODIFY));
    // Small icons are normally 16 pixels wide at 96 dpi, which makes 24 at 144 and 32 at 192.
    EXPECT_EQ(iconWidth(sent_[0].data.hIcon), GetSystemMetricsForDpi(SM_CXSMICON, dpi));
  }
}

TEST_F(TrayShellTest, SecondStartIsAnnouncedByTheRunningOne) {
  // The fixture's shell exists but has not been started, so there is no one to tell.
  EXPECT_FALSE(tellRunningInstance());  // no window yet
  shell_.start();
  // Success means that the running window was reached; the balloon follows when its messages are
  // handled, hence the loop below.
  ASSERT_TRUE(tellRunningInstance());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  MSG message{};
  while (balloons().empty() && std::chrono::steady_clock::now() < deadline) {
    if (PeekMessageW(&message, shell_.window(), 0, 0, PM_REMOVE)) {
      DispatchMessageW(&message);
    } else {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    }
  }
  ASSERT_EQ(balloons().size(), 1u);
  EXPECT_EQ(std::wstring(balloons()[0].data.szInfoTitle), wide(u"Tavo уже запущен"));
  EXPECT_TRUE(loggedLine("Started again while running"));
}

TEST(Notepad, IsTheOneInTheSystemFolder) {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  ASSERT_GT(length, 0u);
  // The returned length leaves out the terminator, so the folder and the file name join cleanly.
  EXPECT_EQ(notepadPath(), std::wstring(folder, length) + L"\\notepad.exe");
  EXPECT_NE(GetFileAttributesW(notepadPath().c_str()), INVALID_FILE_ATTRIBUTES);
}

// The real registry of the test prefix: the entry names this program, in
// quotes, and goes again.
TEST(StartWithWindows, TheMenuItemWritesAndRemovesTheRunEntry) {
  const std::string exe = ownExePath();
  ASSERT_FALSE(exe.empty());
  // Removes an entry left by an earlier run; otherwise the first command would switch the start
  // off instead of on.
  ASSERT_FALSE(setStartWithWindows(false, exe).failed());
  // The real Run entry, with an icon that is always added.
  class QuietIcon final : public SystemTray {
   public:
    // Only the icon call is replaced, so reading and writing the entry go through SystemTray's own
    // code to the registry.
    bool notifyIcon(DWORD, const NOTIFYICONDATAW&) override { return true; }
  } system;
  TrayShell shell(system);
  shell.start();

  shell.handleCommand(MenuCommand::startWithWindows);
  EXPECT_TRUE(startsWithWindows(exe));
  wchar_t value[1024] = {};
  // Holds the buffer size going in and the size of the data coming out, so it is set again before
  // the second query.
  DWORD bytes = sizeof(value);
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, kRunKey, kRunValueName, RRF_RT_REG_SZ, nullptr, value,
                         &bytes),
            ERROR_SUCCESS);
  EXPECT_EQ(value[0], L'"');
  EXPECT_EQ(fromWide(value), "\"" + exe + "\"");

  shell.handleCommand(MenuCommand::startWithWindows);
  EXPECT_FALSE(startsWithWindows(exe));
  bytes = sizeof(value);
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kRunKey, kRunValueName, RRF_RT_REG_SZ, nullptr, value,
                         &bytes),
            ERROR_FILE_NOT_FOUND);

  // An entry of another copy leaves the item unchecked; choosing it makes
  // the entry this program's.
  ASSERT_FALSE(setStartWithWindows(true, "C:\\Other\\tavo.exe").failed());
  EXPECT_FALSE(startsWithWindows(exe));
  shell.handleCommand(MenuCommand::startWithWindows);
  // The foreign entry reads as switched off, so the command switches on and overwrites it instead
  // of removing it.
  EXPECT_TRUE(startsWithWindows(exe));
  // Leaves the registry without an entry for the next run.
  ASSERT_FALSE(setStartWithWindows(false, exe).failed());
}

}  // namespace
}  // namespace tavo::tray
