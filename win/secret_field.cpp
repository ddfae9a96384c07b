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

void SecretFieldTracker::focusChanged(Clock::time_point now, FocusFacts& system) {
  // Only moves noted before this look began are covered by it.
  const std::uint64_t moves = moveNoted_.load();
  judge(system.focusedWindow(), now, system);
  moveJudged_.store(moves);
}

void SecretFieldTracker::settled(Clock::time_point now, FocusFacts& system) {
  focusChanged(now, system);
}

void SecretFieldTracker::inputSeen(Clock::time_point now, FocusFacts& system) {
  const WindowHandle window = system.focusedWindow();
  if (judged_ && window == window_ && byAutomation_) {
    // A field without an answer yet is asked at every chance; one with an
    // answer only after a pause.
    if (!answered_ || now - askedAt_ >= kAutomationRecheck) askAutomation(now, system);
    return;
  }
  // A classic edit control is judged again each time: it is cheap, and a
  // program may show the password it hid.
  judge(window, now, system);
}

void SecretFieldTracker::judge(WindowHandle window, Clock::time_point now, FocusFacts& system) {
  const auto classic = [&] {
    if (window == 0) return false;
    if (isClassicEditClass(system.className(window))) return true;
    // A program's own class made from the edit control keeps its style bits.
    return isClassicEditClass(system.realClassName(window));
  };
  judged_ = true;
  window_ = window;
  if (classic()) {
    byAutomation_ = false;
    secret_.store((system.style(window) & kEditPasswordStyle) != 0);
    judgedWindow_.store(window);
    return;
  }
  byAutomation_ = true;
  // Until UI Automation answers for this field, it counts as a password
  // field; the window may hold several fields, so a new focus event asks
  // again even in the same window.
  answered_ = false;
  secret_.store(true);
  judgedWindow_.store(window);
  askAutomation(now, system);
}

void SecretFieldTracker::askAutomation(Clock::time_point now, FocusFacts& system) {
  askedAt_ = now;
  switch (system.automationIsPassword()) {
    case AutomationAnswer::ordinary:
      answered_ = true;
      secret_.store(false);
      return;
    case AutomationAnswer::password:
      answered_ = true;
      secret_.store(true);
      return;
    case AutomationAnswer::unavailable:
      // Without UI Automation nobody can tell such a field; holding every
      // key of every such window back would leave the program useless.
      answered_ = true;
      secret_.store(false);
      return;
    case AutomationAnswer::noAnswer:
      // The answer the field had stands: a password field stays one, and a
      // field not yet answered stays unjudged.
      return;
  }
}

}  // namespace tavo::win
