// The system calls of the input synthesis, gathered in one replaceable
// table: tests put fakes in it to capture every SendInput batch and every
// language request, while the program uses the real calls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/window_messages.h"
#include "win/windows_input_logic.h"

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

struct InputSystem {
  // One SendInput call with the whole batch.
  std::function<SendInputCall(std::span<const InputRecord> records)> sendInput;
  ScanCodeFn scanCode = nullptr;
  std::function<WindowHandle()> foregroundWindow;
  // The layout of the foreground window's thread.
  std::function<LayoutHandle()> foregroundLayout;
  std::function<std::vector<LayoutHandle>()> installedLayouts;
  // PostMessageW(window, WM_INPUTLANGCHANGEREQUEST, 0, layout).
  std::function<void(WindowHandle window, LayoutHandle layout)> postLanguageRequest;
  std::function<VirtualScreen()> virtualScreen;
  // The physmod bits of the modifier keys really down now (GetAsyncKeyState);
  // empty: the keyboard hook's record is taken as it is.
  std::function<std::uint32_t()> modifiersDown;
  // Whether Caps Lock is toggled on (GetKeyState); empty: never.
  std::function<bool()> capsLockOn;
  // The selection of the focused control where it tells it (a classic edit
  // control answers EM_GETSEL); nothing otherwise or when empty.
  std::function<std::optional<TextSelection>()> focusedSelection;
  std::string (*errorText)(std::uint32_t code) = nullptr;
};

// The calls the program uses: the real ones unless a test replaced them.
// Each caller holds the table it got for the whole of its work, so a
// replacement meanwhile never changes a table in use.
std::shared_ptr<const InputSystem> inputSystem();
InputSystem realInputSystem();

// Replaces the calls for its lifetime (tests). Input sent meanwhile from
// another thread uses either table whole; scopes in several threads at
// once wait for each other, so each test sees its own table only.
class ScopedInputSystem {
 public:
  explicit ScopedInputSystem(InputSystem replacement);
  ~ScopedInputSystem();
  ScopedInputSystem(const ScopedInputSystem&) = delete;
  ScopedInputSystem& operator=(const ScopedInputSystem&) = delete;

 private:
  std::unique_lock<std::mutex> exclusive_;
  std::shared_ptr<const InputSystem> saved_;
};

}  // namespace tavo::win
