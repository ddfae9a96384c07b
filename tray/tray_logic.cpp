/*
 * Keeps the on/off flag of text correction and builds the words the tray shows: tooltip, menu
 * entries and the notice that answers an exclude command. The flag is one atomic shared by the
 * first three functions; the others work from their arguments. A caller therefore reads or toggles
 * the flag first and passes the result on to the text builders.
 */
#include "tray/tray_logic.h"

#include <atomic>

#include "base/logging.h"
#include "base/window_messages.h"
#include "engine/app.h"

namespace tavo::tray {

namespace {

// Only the value 1 counts as on.
std::atomic<std::int32_t> trayEnabledState{1};

}  // namespace

bool isTrayEnabled() {
  return trayEnabledState.load() == 1;
}

bool toggleTrayEnabled() {
  std::int32_t expected = 1;
  // Swaps 1 for 0 in one atomic step. From 1 it succeeds and the result is false; the next call
  // finds 0, the swap fails, and the store below brings back 1.
  if (trayEnabledState.compare_exchange_strong(expected, 0)) {
    logging::log("Tavo paused");
    return false;
  }
  trayEnabledState.store(1);
  logging::log("Tavo resumed");
  return true;
}

void resetTrayEnabled() {
  trayEnabledState.store(1);
}

std::string_view tooltipText(bool enabled, bool hookReady) {
  if (!enabled) return "Tavo — приостановлен";
  return hookReady ? "Tavo — работает" : "Tavo — ждёт запуска";
}

std::vector<MenuItem> trayMenuItems(bool enabled) {
  return {
      {kCommandTogglePause, enabled ? "Приостановить" : "Возобновить"},
      {0, {}},
      {kCommandExcludeApp, "Не исправлять в текущей программе"},
      {0, {}},
      {kCommandOpenDictionary, "Открыть свой словарь"},
      {0, {}},
      {kCommandQuit, "Выход"},
  };
}

Notification excludeCommand(std::string_view frontmostID,
                            const std::function<PauseResult()>& pause) {
  constexpr std::string_view kFailedTitle = "Не удалось приостановить";
  if (frontmostID == kOwnAppId) {
    return {std::string(kFailedTitle),
            "Программа запущена от имени администратора — Tavo в ней и так не исправляет текст"};
  }
  const PauseResult result = pause();
  // The error is looked at before added, so a failed attempt is not reported as a program already
  // on the list.
  if (result.error.failed()) return {std::string(kFailedTitle), result.error.text()};
  if (result.added) {
    return {"Программа приостановлена", "Tavo больше не будет исправлять текст в " + result.app};
  }
  return {"Уже приостановлено", result.app + " уже в списке исключений"};
}

bool opensMenu(std::intptr_t lParam) {
  const auto message = static_cast<std::int32_t>(lParam);
  return message == static_cast<std::int32_t>(winmsg::kLButtonUp) ||
         message == static_cast<std::int32_t>(winmsg::kRButtonUp);
}

}  // namespace tavo::tray
