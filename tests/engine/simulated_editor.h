// A simulated desktop for engine tests: a text field with the caret at its
// end, platform operations that act on it the way the real ones act on a
// real field, and a hook that feeds key events to the engine and hands the
// keys it did not swallow to the same field.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "detect/detector.h"
#include "detect/lists/dict.h"
#include "engine/engine.h"
#include "settings/config.h"
#include "unicode/utf8.h"

namespace tavo::testing {

// The engine's key codes of the letters, digits and a few symbols of the US layout.
KeyCode keyCodeFor(char32_t c);

// Small word lists: enough Russian and English words for the scenarios.
inline constexpr std::string_view kRussianWords =
    "и\nв\nне\nна\nя\nчто\nпривет\nмир\nкак\nдела\nделать\nтекст\nдом\nслово\nхорошо\n";
inline constexpr std::string_view kEnglishWords =
    "a\ni\nthe\nhello\nworld\nhow\nare\nyou\ntext\nhome\nword\ngood\n";

class SimulatedEditor {
 public:
  SimulatedEditor();
  ~SimulatedEditor();

  // The engine and its collaborators; created by start().
  settings::Config config;
  std::unique_ptr<detect::Dict> ru;
  std::unique_ptr<detect::Dict> en;
  std::unique_ptr<detect::Detector> detector;
  UndoState undo;
  std::unique_ptr<Engine> engine;

  // The detector judges by the dictionary rules alone, as -strict-detection
  // makes the program do, instead of as it does by default
  // (detect/detection_layer.h); set before start().
  bool strictDetection = false;

  // Knobs of the fake platform.
  std::atomic<bool> trayOn{true};
  std::atomic<bool> secretField{false};  // the focus is a password field
  // The platform's wait for the judgement of where a replayed key moved the
  // focus (set before typing); empty: judged at once.
  std::function<bool()> awaitFocusJudged;
  std::atomic<bool> capsLock{false};    // Caps Lock is on
  std::atomic<int> capsLockPresses{0};  // presses the engine made
  std::function<void()> beforeReplace;  // runs inside replaceText (e.g. a delay)
  std::function<Error(std::int64_t, std::string_view)> replaceOverride;
  std::function<void()> onFrontmostQuery;  // runs when the engine asks for the application
  // The selection conversion; empty leaves the operation out.
  std::function<void(const std::function<bool()>& abandoned)> convertSelection;
  ClockFn clock;               // the engine's clock; empty: the wall clock
  bool watchHeldInput = true;  // false: tests release held input themselves
  std::size_t heldInputLimit = Engine::kHeldInputLimit;

  void start(ExceptionStore* store = nullptr, RollbackTracker* tracker = nullptr);
  // Words of the user's own dictionary (after start).
  void setCustomWords(std::string_view lines);

  // The hook: one key press (down, and up for non-modifiers).
  void press(KeyCode k, KeyChar c, KeyFlags f = 0);
  void typeText(std::string_view text);  // characters; \n presses Return
  void shiftTap();
  void ctrl(char32_t letter, KeyFlags extra = 0);
  void backspace();
  // Alt+Tab: the field stays the same (it records every key), while the
  // window and the application in front change when the Tab reaches it.
  void altTab();
  // A click that the hook captured; true when the engine held it back.
  bool click();

  std::string text() const;
  void setText(std::string_view text);
  // An empty field and a fresh typing context.
  void clear();
  void setFrontmost(std::string_view appId);
  std::string frontmost() const;
  // The window really in front; the application above is the cached one,
  // which may trail it.
  void setForegroundWindow(std::uint64_t window);
  std::uint64_t foregroundWindow() const;

  // Waits until the worker has performed every job and replayed the input.
  void settle();

  std::vector<std::string> replayedMouse() const;
  // Every Enter key the engine typed itself: key code and modifiers.
  std::vector<std::pair<KeyCode, KeyFlags>> sentEnters() const;
  std::int64_t overErased() const { return overErased_.load(); }

 private:
  // The engine's platform, acting on this editor's field.
  class Platform;

  void deliver(KeyCode k, KeyChar c, KeyFlags f);  // what the text field does with a key
  Error replaceText(std::int64_t count, std::string_view text);

  std::unique_ptr<Platform> platform_;

  mutable std::mutex mu_;  // guards the fields below
  std::u32string text_;
  std::string frontmost_ = "notepad";
  std::uint64_t window_ = 1;
  std::vector<std::string> mouse_;
  std::vector<std::pair<KeyCode, KeyFlags>> sentEnters_;
  std::uint64_t nextToken_ = 1;
  std::atomic<std::int64_t> overErased_{0};
};

}  // namespace tavo::testing
