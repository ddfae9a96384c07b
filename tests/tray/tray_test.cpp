/*
 * Checks the tray's decisions that need no window: which icon and tooltip a state gets, what the
 * menu holds, how the autostart entry is written and recognised, which icon messages open the
 * menu, and how UTF-8 text is cut to a fixed UTF-16 field. Most checks are tables of inputs and
 * expected results. The exclusion command is given a pause function that counts its calls, so a
 * refusal can be told from a pause that was tried. The on/off switch is shared state, so its test
 * resets it first and watches the log through a temporary sink.
 */
#include "tray/tray.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "base/logging.h"
#include "engine/platform.h"

namespace tavo::tray {
namespace {

// A paused switch outranks the hook: with enabled false both hook values give the same icon and
// text.
TEST(TrayState, IconAndTooltipFollowSwitchAndHookAndNameTheVersion) {
  const struct {
    bool enabled;
    bool hookReady;
    std::string_view icon;
    std::string_view state;
  } cases[] = {
      {false, true, "PAUSED", "приостановлен"},
      {false, false, "PAUSED", "приостановлен"},
      {true, true, "APP", "работает"},
      {true, false, "WAITING", "ждёт запуска"},
  };
  EXPECT_EQ(programVersion(), TAVO_VERSION);
  for (const auto& c : cases) {
    const TrayState state = trayState(c.enabled, c.hookReady);
    EXPECT_EQ(trayIconName(state), c.icon);
    // The version is joined in at compile time by literal concatenation, so TAVO_VERSION has to be
    // a string literal.
    EXPECT_EQ(tooltipText(state), "Tavo " TAVO_VERSION " — " + std::string(c.state));
  }
  // A window of a program run as administrator in front: its keys never
  // reach the hooks, which the tooltip says while it would say "working".
  EXPECT_EQ(tooltipText(TrayState::working, true),
            "Tavo " TAVO_VERSION " — не исправляет в окне администратора");
  // The administrator note replaces the working text alone; paused and waiting keep their own.
  EXPECT_EQ(tooltipText(TrayState::paused, true), "Tavo " TAVO_VERSION " — приостановлен");
  EXPECT_EQ(tooltipText(TrayState::waiting, true), "Tavo " TAVO_VERSION " — ждёт запуска");
}

TEST(TrayMenuItems, FiveCommandsBetweenSeparatorsTheSwitchesFollowTheirState) {
  const std::vector<MenuItem> running = trayMenuItems(true, false);
  ASSERT_EQ(running.size(), 8u);
  // The numbers the menu answers with: they are the commands' identity.
  const std::uint32_t commands[] = {1, 0, 2, 0, 6, 8, 0, 7};
  for (std::size_t i = 0; i < running.size(); ++i) {
    EXPECT_EQ(static_cast<std::uint32_t>(running[i].command), commands[i]);
    // The autostart item is the one that can carry a check mark; the pause item shows its state by
    // changing its text instead.
    EXPECT_EQ(running[i].checkable, running[i].command == MenuCommand::startWithWindows) << i;
  }
  EXPECT_EQ(running[0].text, "Приостановить");
  EXPECT_EQ(running[2].text, "Не исправлять в текущей программе");
  EXPECT_EQ(running[4].text, "Открыть свой словарь");
  EXPECT_EQ(running[5].text, "Запускать вместе с Windows");
  EXPECT_FALSE(running[5].checked);
  EXPECT_EQ(running[7].text, "Выход");
  // Arguments are the tray switch, then whether the program starts with Windows.
  EXPECT_EQ(trayMenuItems(false, false)[0].text, "Возобновить");
  EXPECT_TRUE(trayMenuItems(true, true)[5].checked);
}

// The comparison ignores letter case and accepts a missing pair of quotes, but an extra argument
// or an unclosed quote makes the entry foreign.
TEST(RunEntry, QuotesThePathAndRecognisesItsOwnProgramOnly) {
  const std::string exe = "C:\\Users\\Анна Ли\\AppData\\Local\\Programs\\Tavo\\tavo.exe";
  EXPECT_EQ(runEntryValue(exe), "\"" + exe + "\"");
  const struct {
    std::string value;
    bool starts;
  } cases[] = {
      {runEntryValue(exe), true},
      {exe, true},  // written by hand without quotes
      {"\"c:\\users\\Анна Ли\\appdata\\local\\programs\\tavo\\TAVO.EXE\"", true},
      {"\"C:\\Tools\\tavo.exe\"", false},  // another copy
      {runEntryValue(exe) + " -verbose", false},
      {"\"" + exe, false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(runEntryStarts(c.value, exe), c.starts) << c.value;
  // Two empty strings are equal, yet an unknown own path must not count as a match.
  EXPECT_FALSE(runEntryStarts("", ""));
}

// 0x0202 and 0x0205 are the left and right button releases; the presses, the move and the double
// click next to them must not open the menu.
TEST(OpensMenu, ButtonReleasesOnlyTakenAs32Bits) {
  const struct {
    std::intptr_t lParam;
    bool opens;
  } cases[] = {
      {0x0202, true},
      {0x0205, true},
      {0x0201, false},
      {0x0204, false},
      {0x0200, false},
      {0x0203, false},
      {0, false},
      // Bits above the low 32 do not count.
      {static_cast<std::intptr_t>(0x100000205LL), true},
  };
  for (const auto& c : cases) EXPECT_EQ(opensMenu(c.lParam), c.opens) << c.lParam;
}

// The fixed fields of the icon description: szTip 128, szInfo 256,
// szInfoTitle 64 units.
TEST(Utf16Fixed, CutsToTheFieldLessOneAndTerminates) {
  std::array<char16_t, 256> info{};
  // Filled with a visible character, so a missing terminator would show as trailing # signs.
  info.fill(u'#');
  utf16Fixed("short", std::span(info));
  EXPECT_EQ(std::u16string(info.data()), u"short");

  utf16Fixed(std::string(300, 'x'), std::span(info));
  // 300 letters are cut to 255, leaving the last of the 256 units for the terminator.
  EXPECT_EQ(std::u16string(info.data()), std::u16string(255, u'x'));
  EXPECT_EQ(info[255], 0);

  std::array<char16_t, 64> title{};
  // 63 letters plus the terminator fill the field exactly, so nothing is cut.
  utf16Fixed(std::string(63, 'y'), std::span(title));
  EXPECT_EQ(std::u16string(title.data()), std::u16string(63, u'y'));

  // Cyrillic letters are one unit each; a character beyond U+FFFF is two.
  std::string russian;
  for (int i = 0; i < 70; ++i) russian += "ж";
  utf16Fixed(russian, std::span(title));
  // 70 letters are 140 bytes of UTF-8; keeping 63 of them shows that the limit counts UTF-16
  // units, not bytes.
  EXPECT_EQ(std::u16string(title.data()), std::u16string(63, u'ж'));

  std::array<char16_t, 4> tiny{};
  // One unit for the letter, two for the surrogate pair and one for the terminator: exactly 4, so
  // the pair stays whole.
  utf16Fixed("a\U0001F600", std::span(tiny));
  EXPECT_EQ(std::u16string(tiny.data()), u"a\U0001F600");
}

class ExcludeCommandTest : public ::testing::Test {
 protected:
  // The returned function captures the fixture to count calls, so it must not outlive the test.
  std::function<PauseResult()> pauseGiving(PauseResult result) {
    return [this, result] {
      ++pauses_;
      return result;
    };
  }
  int pauses_ = 0;
};

TEST_F(ExcludeCommandTest, ProgramsOwnIdentifierIsRefusedWithoutPausing) {
  const Notification told = excludeCommand(kOwnAppId, pauseGiving({}));
  EXPECT_EQ(told, (Notification{"Не удалось приостановить",
                                "Программа запущена от имени администратора — Tavo в ней и так "
                                "не исправляет текст"}));
  // The refusal comes before the pause function is reached.
  EXPECT_EQ(pauses_, 0);
}

TEST_F(ExcludeCommandTest, TellsTheOutcomeOfThePause) {
  const struct {
    PauseResult result;
    Notification told;
  } cases[] = {
      {{"notepad", true, {}},
       {"Программа приостановлена", "Tavo больше не будет исправлять текст в notepad"}},
      {{"notepad", false, {}}, {"Уже приостановлено", "notepad уже в списке исключений"}},
      {{"", false, Error("frontmost app is unknown")},
       {"Не удалось приостановить", "frontmost app is unknown"}},
      // A failed save wins over the addition it followed.
      {{"notepad", true, Error("write config: access denied")},
       {"Не удалось приостановить", "write config: access denied"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(excludeCommand("notepad", pauseGiving(c.result)), c.told) << c.told.text;
  }
  // One call for each of the four table rows, failed ones included.
  EXPECT_EQ(pauses_, 4);
}

TEST(TrayEnabled, TogglesAndLogsEachWay) {
  resetTrayEnabled();
  std::vector<std::string> lines;
  // The sink writes into a local vector, so it is taken off before that vector goes away.
  logging::setSink([&lines](std::string_view line) { lines.emplace_back(line); });

  EXPECT_TRUE(isTrayEnabled());
  EXPECT_FALSE(toggleTrayEnabled());
  EXPECT_FALSE(isTrayEnabled());
  EXPECT_TRUE(toggleTrayEnabled());
  EXPECT_TRUE(isTrayEnabled());
  logging::setSink({});

  ASSERT_EQ(lines.size(), 2u);
  // Matching the end leaves room for whatever the logger puts in front of the message.
  EXPECT_TRUE(lines[0].ends_with("Tavo paused\n")) << lines[0];
  EXPECT_TRUE(lines[1].ends_with("Tavo resumed\n")) << lines[1];
}

}  // namespace
}  // namespace tavo::tray
