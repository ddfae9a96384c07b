// The tray's decisions that need no window: the pause switch, the state the
// icon shows, the texts of the tooltip, the menu and the notifications, the
// start-with-Windows entry's value, the cut of texts into the icon's fixed
// UTF-16 fields, and which icon messages open the menu.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tray/exclude_command.h"
#include "unicode/utf8.h"

namespace tavo::tray {

// The menu's commands, numbered as the menu answers them; none: nothing
// was chosen, or a separator.
enum class MenuCommand : std::uint32_t {
  none = 0,
  togglePause = 1,
  excludeApp = 2,
  openDictionary = 6,
  quit = 7,
  startWithWindows = 8,
};

// The pause switch: on at every start, off while paused from the menu.
bool isTrayEnabled();
// Flips the switch and logs it; answers the new state.
bool toggleTrayEnabled();
// Back to on; for tests.
void resetTrayEnabled();

// The program's version, as in its version information.
std::string_view programVersion();

// What the icon shows: correcting, waiting for the keyboard hook, or
// paused from the menu.
enum class TrayState { working, waiting, paused };
TrayState trayState(bool enabled, bool hookReady);
// "Tavo <version> — <state>". While correcting, a window in front that
// runs as administrator is named instead: its keys never reach the hooks.
std::string tooltipText(TrayState state, bool elevatedInFront = false);
// The name of the icon group in tavo.exe's resources for the state.
std::string_view trayIconName(TrayState state);

struct MenuItem {
  MenuCommand command = MenuCommand::none;  // none: a separator
  std::string_view text;
  bool checkable = false;
  bool checked = false;
};
// Top to bottom; the first item follows the switch, the start-with-Windows
// item carries its check mark.
std::vector<MenuItem> trayMenuItems(bool enabled, bool startsWithWindows);

// The value of the per-user Run entry that starts the program at this path:
// the path in quotes, so that a folder with spaces stays one argument.
std::string runEntryValue(std::string_view exePath);
// Whether a Run entry's value starts the program at exePath: the same path,
// quoted or not, letters of the ASCII range compared without case.
bool runEntryStarts(std::string_view value, std::string_view exePath);

// The notification of a running program when it is started a second time.
inline constexpr std::string_view kAlreadyRunningTitle = "Tavo уже запущен";
inline constexpr std::string_view kAlreadyRunningText = "Значок Tavo — в трее у часов";

struct Notification {
  std::string title;
  std::string text;
  bool operator==(const Notification&) const = default;
};

// The exclude command: refused for the program's own identifier (an
// application whose executable cannot be read), otherwise pause runs and
// its outcome is told.
Notification excludeCommand(std::string_view frontmostId,
                            const std::function<PauseResult()>& pause);

inline constexpr std::string_view kOpenDictionaryFailedTitle = "Не удалось открыть словарь";
inline constexpr std::string_view kStartWithWindowsFailedTitle =
    "Не удалось изменить запуск вместе с Windows";

// Icon callback messages (lParam) that open the menu: the left or right
// button released.
bool opensMenu(std::intptr_t lParam);

// Copies the text as UTF-16 into a fixed field: at most field.size() - 1
// units, then a 0 unit. Longer texts are cut.
template <typename Unit, std::size_t Extent>
requires(sizeof(Unit) == 2) void utf16Fixed(std::string_view text, std::span<Unit, Extent> field) {
  if (field.empty()) return;
  const std::u16string units = utf8::toUtf16(text);
  const std::size_t count = std::min(units.size(), field.size() - 1);
  std::transform(units.begin(), units.begin() + static_cast<std::ptrdiff_t>(count), field.begin(),
                 [](char16_t unit) { return static_cast<Unit>(unit); });
  field[count] = Unit{0};
}

}  // namespace tavo::tray
