// The system calls of the input synthesis behind one replaceable
// interface: tests put a fake in its place to capture every SendInput
// batch and every language request, while the program uses the real calls.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/window_messages.h"
#include "win/input.h"

namespace tavo::win {

struct SendInputCall {
  std::uint32_t inserted = 0;
  std::uint32_t lastError = 0;  // GetLastError when nothing was inserted
};

struct VirtualScreen {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// A text control's selection, in characters from its start.
struct TextSelection {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

// What Windows does for the input synthesis: SendInput, the keyboard's
// scan codes and state, the window in front with its layouts and the
// selection of its focused control, and the screen that mouse positions
// are measured on. Implemented once for the system and once by the tests,
// which record every batch and every language request.
class InputSystem {
 public:
  virtual ~InputSystem() = default;
  // One SendInput call with the whole batch.
  virtual SendInputCall sendInput(std::span<const InputRecord> records) = 0;
  // The scan code of a virtual key, for the builders of input records.
  virtual ScanCodeFn scanCode() = 0;
  virtual WindowHandle foregroundWindow() = 0;
  // The layout of the foreground window's thread.
  virtual LayoutHandle foregroundLayout() = 0;
  virtual std::vector<LayoutHandle> installedLayouts() = 0;
  // PostMessageW(window, WM_INPUTLANGCHANGEREQUEST, 0, layout).
  virtual void postLanguageRequest(WindowHandle window, LayoutHandle layout) = 0;
  virtual VirtualScreen virtualScreen() = 0;
  // The physmod bits of the modifier keys really down now (GetAsyncKeyState).
  virtual std::uint32_t modifiersDown() = 0;
  // Whether Caps Lock is toggled on (GetKeyState).
  virtual bool capsLockOn() = 0;
  // The selection of the focused control where it tells it (a classic edit
  // control answers EM_GETSEL); nothing otherwise.
  virtual std::optional<TextSelection> focusedSelection() = 0;
  // The system's text for an error code.
  virtual std::string (*errorText())(std::uint32_t code) = 0;
};

// The calls the program uses: the real ones unless a test replaced them.
// Each caller holds the one it got for the whole of its work, so a
// replacement meanwhile never changes the calls of a piece of work.
std::shared_ptr<InputSystem> inputSystem();

// Replaces the calls for its lifetime (tests). Input sent meanwhile from
// another thread uses either the replaced or the replacing calls, never a mix; scopes in several
// threads at once wait for each other, so each test sees its own table only.
class ScopedInputSystem {
 public:
  explicit ScopedInputSystem(std::shared_ptr<InputSystem> replacement);
  ~ScopedInputSystem();
  ScopedInputSystem(const ScopedInputSystem&) = delete;
  ScopedInputSystem& operator=(const ScopedInputSystem&) = delete;

 private:
  std::unique_lock<std::mutex> exclusive_;
  std::shared_ptr<InputSystem> saved_;
};

}  // namespace tavo::win
