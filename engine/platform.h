// What the engine asks of the system, as four small interfaces named for
// what Windows does for it: output text, replay held-back input, tell facts
// about the focus, convert the selection. The Windows layer implements them
// once; tests implement them with fakes that record what they were asked.
// Every method is always there: nothing on the key path checks for a gap.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "engine/key_event.h"

namespace tavo {

inline namespace engine {

// The identifier of this program, also given to a foreground program whose
// executable name cannot be read: nothing is ever corrected in it.
inline constexpr std::string_view kOwnAppId = "com.merovintas.tavo";

// The error by which TextOutput::replaceText reports that nothing at all
// was sent.
Error errReplaceNotStarted();

// Typing for a correction. Called on the worker, and on the thread that
// gives up on a stalled correction.
class TextOutput {
 public:
  virtual ~TextOutput() = default;
  // Erases count code points before the caret, types text, and leaves the
  // input language matching the text. errReplaceNotStarted when nothing at
  // all was sent.
  virtual Error replaceText(std::int64_t count, std::string_view text) = 0;
  // Types one character: the ending key a correction swallowed.
  virtual void sendChar(char32_t c) = 0;
  // Presses Enter again, key code and modifiers as the user's.
  virtual void sendEnter(KeyCode k, KeyFlags f) = 0;
  // Switches Caps Lock on or off, unless it is so already, by a key press
  // marked as the program's own input; true when it pressed the key.
  virtual bool setCapsLock(bool on) = 0;
};

// Giving back the input held while a correction was in flight.
class InputReplay {
 public:
  virtual ~InputReplay() = default;
  virtual void postKey(KeyCode k, KeyChar c, KeyFlags f) = 0;
  virtual void postMouse(std::uint64_t token, std::int64_t type) = 0;
  // The captured mouse event is done with (posted or not).
  virtual void releaseMouse(std::uint64_t token) = 0;
  // The mouse hook captures clicks while a correction is in flight.
  virtual void mouseGate(bool inFlight) = 0;
};

// What the engine needs to know about where the keys go.
class FocusFacts {
 public:
  virtual ~FocusFacts() = default;
  // The program in front; empty when unknown.
  virtual std::string frontmostApp() = 0;
  // The window in front right now, asked on the hook thread for every key
  // held back, so it must be a cheap read; 0 = none or unknown.
  virtual std::uint64_t foregroundWindow() = 0;
  // Whether the keyboard focus is a password field. Asked on every key
  // event on the hook's path, so it answers from a cached value at once;
  // the platform may take the call as a hint that the focus could have
  // moved.
  virtual bool focusIsSecret() = 0;
  // A replayed key may have moved the focus (Tab, Enter, Escape, a
  // shortcut): waits, a bounded time, on the worker, until the place the
  // focus went to has been judged, so that focusIsSecret speaks of it.
  // false when no judgement came in time.
  virtual bool awaitFocusJudged() = 0;
  // false while correction is paused from the tray.
  virtual bool trayEnabled() = 0;
};

// Converting the selected text (Ctrl+Shift+X), on the worker.
class SelectionConversion {
 public:
  virtual ~SelectionConversion() = default;
  // abandoned() turns true once the engine gave up waiting for it; the
  // conversion then stops at its next step.
  virtual void convertSelection(const std::function<bool()>& abandoned) = 0;
};

// The four, as the engine is handed them.
struct EngineSeams {
  TextOutput& text;
  InputReplay& replay;
  FocusFacts& focus;
  SelectionConversion& selection;
};

// One object that is all four, for a platform that implements them together.
class EnginePlatform : public TextOutput,
                       public InputReplay,
                       public FocusFacts,
                       public SelectionConversion {
 public:
  EngineSeams seams() { return {*this, *this, *this, *this}; }
};

// The platform of a program that reaches no system (no keyboard hook): it
// sends nothing, knows no program or window in front, no password field and
// no pause.
class InertPlatform final : public EnginePlatform {
 public:
  Error replaceText(std::int64_t /*count*/, std::string_view /*text*/) override {
    return errReplaceNotStarted();
  }
  void sendChar(char32_t /*c*/) override {}
  void sendEnter(KeyCode /*k*/, KeyFlags /*f*/) override {}
  bool setCapsLock(bool /*on*/) override { return false; }
  void postKey(KeyCode /*k*/, KeyChar /*c*/, KeyFlags /*f*/) override {}
  void postMouse(std::uint64_t /*token*/, std::int64_t /*type*/) override {}
  void releaseMouse(std::uint64_t /*token*/) override {}
  void mouseGate(bool /*inFlight*/) override {}
  std::string frontmostApp() override { return {}; }
  std::uint64_t foregroundWindow() override { return 0; }
  bool focusIsSecret() override { return false; }
  bool awaitFocusJudged() override { return true; }
  bool trayEnabled() override { return true; }
  void convertSelection(const std::function<bool()>& /*abandoned*/) override {}
};

}  // namespace engine
}  // namespace tavo
