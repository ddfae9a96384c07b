/*
 * Turns what the system says about the foreground window into an application identifier and checks
 * each step of that path. An executable's path is cut to its file name, the name becomes a
 * lower-case identifier, and a tracker decides whether a newly focused window counts as a change.
 * The tracker asks a fake system whose answers come from two maps in the fixture, so a test alters
 * the desktop by editing those maps. An accepted change is expected to return true from the update
 * and to add one to the switch count.
 */
#include "win/foreground.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/platform.h"

namespace tavo::win {
namespace {

// Both slash kinds separate, and the later of the two wins. The suffix is looked for in the last
// component, so `C:\dir.exe\tool` keeps "tool", and a file named just ".exe" stays whole instead
// of becoming empty.
TEST(ExeBaseName, KeepsTheFileNameWithoutLowerCaseExe) {
  const struct {
    std::string_view path;
    std::string_view name;
  } cases[] = {
      {R"(C:\Program Files\Editor\Code.exe)", "Code"},
      {"C:/tools/vim.exe", "vim"},
      {R"(C:\mixed/dir\b.exe)", "b"},
      {R"(C:\mixed\dir/b.exe)", "b"},
      // Only the lower-case suffix goes here; the identifier drops the rest.
      {R"(C:\Windows\NOTEPAD.EXE)", "NOTEPAD.EXE"},
      {R"(C:\odd\.exe)", ".exe"},
      {R"(C:\bin\make)", "make"},
      {R"(C:\dir.exe\tool)", "tool"},
      {"plain.exe", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(exeBaseName(c.path), c.name) << c.path;
}

// Here the suffix goes in either case, and a name with nothing left, such as ".EXE", falls back to
// kOwnAppId, so the identifier is not empty. The Cyrillic row needs lower-casing beyond ASCII.
TEST(AppIdForExeName, LowerCaseWithoutExeOrTheProgramsOwn) {
  const struct {
    std::string_view exe;
    std::string_view id;
  } cases[] = {
      {"Code", "code"},     {"NOTEPAD.EXE", "notepad"},   {"POWERPNT.EXE", "powerpnt"},
      {"MyTool", "mytool"}, {".exe", kOwnAppId},          {".EXE", kOwnAppId},
      {"", kOwnAppId},      {"Редактор.EXE", "редактор"},
  };
  for (const auto& c : cases) EXPECT_EQ(appIdForExeName(c.exe), c.id) << c.exe;
}

TEST(IgnoredWindowClasses, TaskbarAndOverflowOnlyAndCaseSensitive) {
  for (std::string_view name : kIgnoredWindowClasses) EXPECT_TRUE(isIgnoredWindowClass(name));
  EXPECT_FALSE(isIgnoredWindowClass("shell_traywnd"));
  EXPECT_FALSE(isIgnoredWindowClass("Notepad"));
  EXPECT_FALSE(isIgnoredWindowClass(""));
}

// A desktop of a few windows: handle → class and process; process → exe.
class FrontmostTrackerTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kOwnProcess = 100;
  // No window has handle 0, which stands for "no foreground window" in focus(0). The two editor
  // handles share process 5.
  static constexpr WindowHandle kEditor = 1, kEditorSecond = 2, kTaskbar = 3, kOverflow = 4,
                                kOwnMenu = 5, kAdminTool = 6, kBrowser = 7;

  struct Window {
    std::string className;
    std::uint32_t process;
  };

  // Answers from the desktop above and counts the changes it is told of.
  class FakeSystem final : public ForegroundSystem {
   public:
    explicit FakeSystem(FrontmostTrackerTest& desktop) : desktop_(desktop) {}
    std::string className(WindowHandle w) const override {
      // at() throws for an unknown handle, so focus(0) can return false only if the tracker turns
      // zero away before asking about it.
      return desktop_.windows_.at(w).className;
    }
    std::uint32_t processId(WindowHandle w) const override {
      return desktop_.windows_.at(w).process;
    }
    std::uint32_t ownProcessId() const override { return kOwnProcess; }
    std::string exeName(std::uint32_t p) const override {
      const auto it = desktop_.exes_.find(p);
      // A process without an entry gives an empty name, as process 12 of kAdminTool does; this
      // plays the process that cannot be read.
      return it == desktop_.exes_.end() ? std::string() : it->second;
    }
    void appChanged() override { ++desktop_.switches_; }

   private:
    FrontmostTrackerTest& desktop_;
  };

  bool focus(WindowHandle window) { return tracker_.update(window, system_); }

  std::map<WindowHandle, Window> windows_{
      {kEditor, {"Chrome_WidgetWin_1", 5}},   {kEditorSecond, {"Chrome_WidgetWin_1", 5}},
      {kTaskbar, {"Shell_TrayWnd", 9}},       {kOverflow, {"NotifyIconOverflowWindow", 9}},
      {kOwnMenu, {"TavoHiddenWindow", 100}},  {kAdminTool, {"RegEdit_RegEdit", 12}},
      {kBrowser, {"MozillaWindowClass", 13}},
  };
  std::map<std::uint32_t, std::string> exes_{{5, "Code"}, {9, "explorer"}, {13, "firefox"}};
  FrontmostTracker tracker_;
  int switches_ = 0;
  // Construction only stores the reference. Answers are looked up at call time, so edits to the
  // maps between two focus calls take effect.
  FakeSystem system_{*this};
};

TEST_F(FrontmostTrackerTest, EmptyUntilTheFirstAcceptedChange) {
  EXPECT_EQ(tracker_.appID(), "");
  EXPECT_FALSE(focus(0));
  EXPECT_FALSE(focus(kTaskbar));
  EXPECT_EQ(tracker_.appID(), "");
  EXPECT_EQ(switches_, 0);
}

TEST_F(FrontmostTrackerTest, ShellAndOwnWindowsKeepTheApplicationInFront) {
  ASSERT_TRUE(focus(kEditor));
  EXPECT_EQ(tracker_.appID(), "code");
  EXPECT_EQ(switches_, 1);

  // The taskbar, the overflow, the tray menu's window, and back to the
  // same editor window: nothing at all happens.
  for (WindowHandle window : {kTaskbar, kOverflow, kOwnMenu, kEditor}) {
    EXPECT_FALSE(focus(window)) << window;
    EXPECT_EQ(tracker_.appID(), "code") << window;
  }
  EXPECT_EQ(switches_, 1);
  // The ignored windows did not replace the remembered one, which is why the return to kEditor
  // above was no change.
  EXPECT_EQ(tracker_.lastWindow(), kEditor);
}

TEST_F(FrontmostTrackerTest, AnotherWindowOfTheSameApplicationStartsAfresh) {
  ASSERT_TRUE(focus(kEditor));
  // The identifier stays "code", but a different handle is enough for a change.
  EXPECT_TRUE(focus(kEditorSecond));
  EXPECT_EQ(tracker_.appID(), "code");
  EXPECT_EQ(switches_, 2);
}

TEST_F(FrontmostTrackerTest, UnreadableProcessBecomesTheProgramsOwnIdentifier) {
  ASSERT_TRUE(focus(kBrowser));
  EXPECT_TRUE(focus(kAdminTool));
  EXPECT_EQ(tracker_.appID(), kOwnAppId);
  EXPECT_EQ(switches_, 2);
}

TEST_F(FrontmostTrackerTest, SameWindowWithAnotherIdentifierIsChange) {
  ASSERT_TRUE(focus(kEditor));
  // The handle and process stay the same while the name differs, so comparing handles alone would
  // miss this change.
  exes_[5] = "Cursor";
  EXPECT_TRUE(focus(kEditor));
  EXPECT_EQ(tracker_.appID(), "cursor");
  EXPECT_EQ(switches_, 2);
}

TEST_F(FrontmostTrackerTest, ClassNameIsReadOnlyToIgnoreTheShell) {
  // A window whose class cannot be read is an ordinary window.
  windows_[kEditor].className = "";
  EXPECT_TRUE(focus(kEditor));
  EXPECT_EQ(tracker_.appID(), "code");
}

}  // namespace
}  // namespace tavo::win
