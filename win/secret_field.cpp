#include "win/secret_field.h"

#include <array>

#include "unicode/utf8.h"

namespace tavo::win {

bool isClassicEditClass(std::string_view className) {
  // Windows Forms names its classes WindowsForms10.EDIT.app.0.<suffix>.
  static constexpr std::array<std::string_view, 2> kPrefixes{"richedit", "windowsforms10.edit."};
  const std::string lower = utf8::toLower(className);
  if (lower == "edit") return true;
  for (std::string_view prefix : kPrefixes) {
    if (lower.starts_with(prefix)) return true;
  }
  return false;
}

void SecretFieldTracker::focusChanged(Clock::time_point now, const SecretFieldQueries& system) {
  judge(system.focusedWindow ? system.focusedWindow() : 0, now, system);
}

void SecretFieldTracker::inputSeen(Clock::time_point now, const SecretFieldQueries& system) {
  const WindowHandle window = system.focusedWindow ? system.focusedWindow() : 0;
  if (judged_ && window == window_ && byAutomation_) {
    if (now - askedAt_ >= kAutomationRecheck) askAutomation(now, system);
    return;
  }
  // A classic edit control is judged again each time: it is cheap, and a
  // program may show the password it hid.
  judge(window, now, system);
}

void SecretFieldTracker::judge(WindowHandle window, Clock::time_point now,
                               const SecretFieldQueries& system) {
  judged_ = true;
  window_ = window;
  if (window != 0 && system.className && isClassicEditClass(system.className(window))) {
    byAutomation_ = false;
    secret_.store(system.style && (system.style(window) & kEditPasswordStyle) != 0);
    return;
  }
  byAutomation_ = true;
  // Until UI Automation answers, the field counts as ordinary text.
  secret_.store(false);
  askAutomation(now, system);
}

void SecretFieldTracker::askAutomation(Clock::time_point now, const SecretFieldQueries& system) {
  askedAt_ = now;
  const std::optional<bool> answer =
      system.automationIsPassword ? system.automationIsPassword() : std::nullopt;
  secret_.store(answer.value_or(false));
}

}  // namespace tavo::win
