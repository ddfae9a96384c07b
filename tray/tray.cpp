/*
 * Keeps the pause switch in one atomic integer and works out what the tray shows and says. Apart
 * from the switch nothing is remembered: the state, tooltip, icon name and menu follow from the
 * arguments, so callers ask again after a change. The exclude command runs the action it is handed
 * and turns the outcome into a notification.
 */
#include "tray/tray.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "base/logging.h"
#include "base/window_messages.h"
#include "engine/platform.h"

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
  // Comparing and writing 0 are one step, so of two simultaneous calls that start from on, one
  // pauses and the other resumes.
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

std::string_view programVersion() {
  return TAVO_VERSION;
}

TrayState trayState(bool enabled, bool hookReady) {
  // Pause outranks the hook: a paused program shows paused even while the hook is not ready.
  if (!enabled) return TrayState::paused;
  return hookReady ? TrayState::working : TrayState::waiting;
}

std::string tooltipText(TrayState state, bool elevatedInFront) {
  std::string_view what = elevatedInFront ? "не исправляет в окне администратора" : "работает";
  // Paused and waiting replace the text chosen above, so elevatedInFront shows only in the working
  // state.
  if (state == TrayState::paused) what = "приостановлен";
  if (state == TrayState::waiting) what = "ждёт запуска";
  return "Tavo " + std::string(programVersion()) + " — " + std::string(what);
}

std::string_view trayIconName(TrayState state) {
  switch (state) {
    case TrayState::paused:
      return "PAUSED";
    case TrayState::waiting:
      return "WAITING";
    case TrayState::working:
      break;
  }
  return "APP";
}

std::vector<MenuItem> trayMenuItems(bool enabled, bool startsWithWindows) {
  // The first item names the action a click performs, not the current state.
  return {
      {MenuCommand::togglePause, enabled ? "Приостановить" : "Возобновить"},
      {MenuCommand::none, {}},
      {MenuCommand::excludeApp, "Не исправлять в текущей программе"},
      {MenuCommand::none, {}},
      {MenuCommand::openDictionary, "Открыть свой словарь"},
      {MenuCommand::startWithWindows, "Запускать вместе с Windows", true, startsWithWindows},
      {MenuCommand::none, {}},
      {MenuCommand::quit, "Выход"},
  };
}

std::string runEntryValue(std::string_view exePath) {
  return "\"" + std::string(exePath) + "\"";
}

bool runEntryStarts(std::string_view value, std::string_view exePath) {
  // Only one enclosing pair of quotes is removed. A quoted path followed by an argument does not
  // end in a quote, stays whole and does not match.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  // Without the first test an unknown, empty path would match an empty value. Bytes outside A to Z
  // compare exactly, so Cyrillic letters differing in case do not match.
  return !exePath.empty() && std::equal(value.begin(), value.end(), exePath.begin(), exePath.end(),
                                        [&](char a, char b) { return lower(a) == lower(b); });
}

Notification excludeCommand(std::string_view frontmostId,
                            const std::function<PauseResult()>& pause) {
  constexpr std::string_view kFailedTitle = "Не удалось приостановить";
  // Tested before pause runs, so the program's own identifier never reaches it.
  if (frontmostId == kOwnAppId) {
    return {std::string(kFailedTitle),
            "Программа запущена от имени администратора — Tavo в ней и так не исправляет текст"};
  }
  const PauseResult result = pause();
  // The error comes first because a failed save can arrive with added set to true.
  if (result.error.failed()) return {std::string(kFailedTitle), result.error.text()};
  if (result.added) {
    return {"Программа приостановлена", "Tavo больше не будет исправлять текст в " + result.app};
  }
  return {"Уже приостановлено", result.app + " уже в списке исключений"};
}

bool opensMenu(std::intptr_t lParam) {
  // Only the low 32 bits are compared; the upper half of a 64-bit lParam is ignored.
  const auto message = static_cast<std::int32_t>(lParam);
  return message == static_cast<std::int32_t>(winmsg::kLeftButtonUp) ||
         message == static_cast<std::int32_t>(winmsg::kRightButtonUp);
}

}  // namespace tavo::tray
