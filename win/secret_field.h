// Whether the keyboard focus is a password field: the answer the keyboard
// hook reads on every key event. A helper thread keeps it current, asking
// the system when the focus moves and when input arrives (some systems do
// not report focus changes), so the hook only loads a few atomics. The
// rules live here with the system's answers behind FocusFacts, so
// they run and are tested without Windows; secret_field_windows supplies
// the real queries and the thread.
//
// The answer fails closed: a field that has not been judged yet counts as
// a password field. That is the case in a window other than the one last
// judged, after a key or click that may have moved the focus until the
// focus has settled and been judged again, and while UI Automation has not
// answered for a field only it can judge. A question that fails later
// keeps the answer the field already had.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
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

// What UI Automation says of the focused element.
enum class AutomationAnswer : std::uint8_t {
  ordinary,
  password,
  noAnswer,     // a failure or the time-out: ask again later
  unavailable,  // no UI Automation on this system: nobody can ever say
};

// What the rules ask the system about the focus.
class FocusFacts {
 public:
  virtual ~FocusFacts() = default;
  // The focused control of the foreground window's thread; 0 when none.
  virtual WindowHandle focusedWindow() = 0;
  virtual std::string className(WindowHandle window) = 0;  // "" when unknown
  // The class a superclassed control was made from (the system's edit
  // control under a program's own class name); "" when unknown.
  virtual std::string realClassName(WindowHandle window) = 0;
  virtual std::uint32_t style(WindowHandle window) = 0;
  virtual AutomationAnswer automationIsPassword() = 0;
};

class SecretFieldTracker {
 public:
  using Clock = std::chrono::steady_clock;

  // A browser keeps one window for every field of a page, so while keys
  // arrive in a window that only UI Automation can judge, it is asked
  // again at most this often.
  static constexpr std::chrono::milliseconds kAutomationRecheck{500};
  // After a key or click that may move the focus, the program it went to
  // is given this long to move it before the focus is judged again (unless
  // the system reports the move sooner).
  static constexpr std::chrono::milliseconds kFocusSettle{40};

  // The hook's question, any thread: whether keys typed into focusedNow
  // (the focused control as the asker sees it) must pass untouched.
  bool secretFor(WindowHandle focusedNow) const noexcept {
    if (moveNoted_.load() != moveJudged_.load()) return true;
    if (judgedWindow_.load() != focusedNow) return true;
    return secret_.load();
  }
  // The answer about the field last judged, without the checks above.
  bool secret() const noexcept { return secret_.load(); }

  // The hook saw a key or click that may move the focus (Tab, Enter,
  // Escape, a mouse button): the field counts as a password field until
  // settled() or focusChanged() judged the focus after it.
  void focusMayMove() noexcept { moveNoted_.fetch_add(1); }
  // Whether a move was noted that no judgement has covered yet.
  bool moveUnjudged() const noexcept { return moveNoted_.load() != moveJudged_.load(); }

  // The system reported a focus change: everything is asked again.
  void focusChanged(Clock::time_point now, FocusFacts& system);
  // kFocusSettle after focusMayMove: the focus is judged again.
  void settled(Clock::time_point now, FocusFacts& system);
  // Input arrived, and the focus may have moved unreported.
  void inputSeen(Clock::time_point now, FocusFacts& system);

 private:
  void judge(WindowHandle window, Clock::time_point now, FocusFacts& system);
  void askAutomation(Clock::time_point now, FocusFacts& system);

  std::atomic<bool> secret_{true};
  // The window secret_ speaks of; nothing is judged before the first look.
  std::atomic<WindowHandle> judgedWindow_{~WindowHandle{0}};
  std::atomic<std::uint64_t> moveNoted_{0};
  std::atomic<std::uint64_t> moveJudged_{0};
  // The rest belongs to the thread that calls focusChanged, settled and
  // inputSeen.
  bool judged_ = false;
  WindowHandle window_ = 0;
  bool byAutomation_ = false;  // the window is not a classic edit control
  bool answered_ = false;      // UI Automation answered for this field
  Clock::time_point askedAt_{};
};

}  // namespace tavo::win
