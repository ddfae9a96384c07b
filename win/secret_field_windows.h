// The password-field watch of the Windows program: a thread of its own,
// with COM for UI Automation, a WinEvent hook for focus changes and a
// message loop, keeps the answer of secret_field current. The keyboard
// hook's path only reads that answer and posts the thread a note that
// input arrived; it never calls into another process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "win/secret_field.h"

namespace tavo::win {

// Starts the watch thread, once; returns at once.
void startSecretFieldWatch();

// The engine's question, on every key event: a look at which control has
// the focus and a few atomic loads, plus at most one posted message until
// the watch thread has looked again. A control the watch has not judged
// yet counts as a password field.
bool focusIsSecret();

// The hook saw a key or a click that may move the focus: until the watch
// has judged the focus after it, the field counts as a password field.
void noteFocusMayMove();

// For the engine's replay of held keys, on its worker: a replayed key may
// have moved the focus; waits, a bounded time, until the watch has judged
// the focus after it. false when it did not in time.
bool awaitFocusJudged();

// A UI Automation client of the calling thread, which must have entered
// COM's multithreaded apartment; its questions give up after a short
// time-out instead of waiting for a program that does not answer.
class AutomationClient {
 public:
  AutomationClient();
  // Takes over an automation object made elsewhere, with its reference
  // (tests: a fake whose method table records the calls); withTimeouts:
  // the object has the interface of Windows 8 and later.
  AutomationClient(void* automation, bool withTimeouts);
  ~AutomationClient();
  AutomationClient(const AutomationClient&) = delete;
  AutomationClient& operator=(const AutomationClient&) = delete;

  bool available() const { return automation_ != nullptr; }
  // Whether the time-outs could be set (the interface of Windows 8 and later).
  bool timeoutsSet() const { return timeoutsSet_; }
  // IsPassword of the focused element; nothing when there is no answer.
  std::optional<bool> focusedIsPassword() const;

 private:
  void adopt(void* automation, bool withTimeouts);

  void* automation_ = nullptr;  // the IUnknown of the automation object
  bool timeoutsSet_ = false;
};

// The system's answers about the focused control; UI Automation's through
// the client given, none (unavailable) without one.
class SystemFocusFacts : public FocusFacts {
 public:
  explicit SystemFocusFacts(const AutomationClient* automation = nullptr)
      : automation_(automation) {}

  WindowHandle focusedWindow() override;
  std::string className(WindowHandle window) override;
  std::string realClassName(WindowHandle window) override;
  std::uint32_t style(WindowHandle window) override;
  AutomationAnswer automationIsPassword() override;

 private:
  const AutomationClient* automation_;
};

}  // namespace tavo::win
