// Whether the keyboard focus is a password field: the answer the keyboard
// hook reads on every key event. A helper thread keeps it current, asking
// the system when the focus moves and when input arrives (some systems do
// not report focus changes), so the hook only loads one flag. The rules
// live here with the system's answers behind SecretFieldQueries, so they
// run and are tested without Windows; secret_field_windows supplies the
// real queries and the thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/window_messages.h"

namespace tavo::win {

// ES_PASSWORD of winuser.h.
inline constexpr std::uint32_t kEditPasswordStyle = 0x0020;

// A class whose ES_PASSWORD style bit means what it says: the system's
// edit control, the rich edit controls and Windows Forms' text box. The
// same bit means something else for other classes. Case-insensitive.
bool isClassicEditClass(std::string_view className);

// What the rules ask the system about the focus.
struct SecretFieldQueries {
  // The focused control of the foreground window's thread; 0 when none.
  std::function<WindowHandle()> focusedWindow;
  std::function<std::string(WindowHandle window)> className;  // "" when unknown
  std::function<std::uint32_t(WindowHandle window)> style;
  // UI Automation's IsPassword of the focused element; nothing when no
  // answer came (no provider, a failure, the time-out).
  std::function<std::optional<bool>()> automationIsPassword;
};

class SecretFieldTracker {
 public:
  using Clock = std::chrono::steady_clock;

  // A browser keeps one window for every field of a page, so while keys
  // arrive in a window that only UI Automation can judge, it is asked
  // again at most this often.
  static constexpr std::chrono::milliseconds kAutomationRecheck{500};

  // Any thread, the hook's included: one atomic load.
  bool secret() const noexcept { return secret_.load(std::memory_order_relaxed); }

  // The system reported a focus change: everything is asked again.
  void focusChanged(Clock::time_point now, const SecretFieldQueries& system);
  // Input arrived, and the focus may have moved unreported.
  void inputSeen(Clock::time_point now, const SecretFieldQueries& system);

 private:
  void judge(WindowHandle window, Clock::time_point now, const SecretFieldQueries& system);
  void askAutomation(Clock::time_point now, const SecretFieldQueries& system);

  std::atomic<bool> secret_{false};
  // The rest belongs to the thread that calls focusChanged and inputSeen.
  bool judged_ = false;
  WindowHandle window_ = 0;
  bool byAutomation_ = false;  // the window is not a classic edit control
  Clock::time_point askedAt_{};
};

}  // namespace tavo::win
