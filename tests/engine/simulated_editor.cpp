/*
 * Plays the desktop around an engine under test. A key goes through press() to the engine first
 * and reaches the text field through deliver() only when the engine does not take it. The engine
 * acts back through Platform, whose key calls use the same deliver() and so never pass through the
 * engine's hook again. The field, window and event records are shared between threads under mu_,
 * which is not recursive, so calls into the engine and the test's hooks are made without it.
 * start() must run before any key, click or clear().
 */
#include "simulated_editor.h"

#include <stdexcept>

#include "detect/rules/detection_layer.h"

namespace tavo::testing {

// ASCII capitals fold onto the lower-case entry: 'G' is 71, plus 32 gives 103, 'g', so both return
// 5. Characters not in the table, Cyrillic ones included, share one code and differ only in the
// character sent with it.
KeyCode keyCodeFor(char32_t c) {
  static constexpr std::pair<char, KeyCode> kLetters[] = {
      {'a', 0},      {'b', 11},     {'c', 8},  {'d', 2},      {'e', 14}, {'f', 3},  {'g', 5},
      {'h', 4},      {'i', 34},     {'j', 38}, {'k', 40},     {'l', 37}, {'m', 46}, {'n', 45},
      {'o', 31},     {'p', 35},     {'q', 12}, {'r', 15},     {'s', 1},  {'t', 17}, {'u', 32},
      {'v', 9},      {'w', 13},     {'x', 7},  {'y', 16},     {'z', 6},  {' ', 49}, {',', 0x10BC},
      {'.', 0x10BE}, {';', 0x10BA}, {'!', 18}, {'?', 0x10BF},
  };
  const char32_t lower = (c >= U'A' && c <= U'Z') ? c + 32 : c;
  for (const auto& [ch, code] : kLetters) {
    if (static_cast<char32_t>(ch) == lower) return code;
  }
  return 0x1000;  // a key the engine knows by its character alone
}

// Acts on the field the way the real platform acts on a real one.
class SimulatedEditor::Platform final : public EnginePlatform {
 public:
  explicit Platform(SimulatedEditor& editor) : ed_(editor) {}

  // beforeReplace runs before mu_ is taken, so it may delay or read the editor. When
  // replaceOverride is set, the field changes only if the override changes it.
  Error replaceText(std::int64_t count, std::string_view text) override {
    if (ed_.beforeReplace) ed_.beforeReplace();
    if (ed_.replaceOverride) return ed_.replaceOverride(count, text);
    return ed_.replaceText(count, text);
  }
  void sendChar(char32_t c) override { ed_.deliver(0x1000, static_cast<KeyChar>(c), 0); }
  void sendEnter(KeyCode k, KeyFlags f) override {
    {
      // The lock ends with this block because deliver() takes mu_ itself; holding it across that
      // call would deadlock.
      std::lock_guard lock(ed_.mu_);
      ed_.sentEnters_.emplace_back(k, f);
    }
    ed_.deliver(k, keychar::kReturn, f);
  }
  bool setCapsLock(bool on) override {
    // exchange() returns the previous state, so asking for the state already set reports false and
    // counts no press.
    if (ed_.capsLock.exchange(on) == on) return false;
    ++ed_.capsLockPresses;
    return true;
  }
  void postKey(KeyCode k, KeyChar c, KeyFlags f) override { ed_.deliver(k, c, f); }
  void postMouse(std::uint64_t token, std::int64_t type) override {
    std::lock_guard lock(ed_.mu_);
    ed_.mouse_.push_back("post " + std::to_string(token) + " " + std::to_string(type));
  }
  void releaseMouse(std::uint64_t token) override {
    std::lock_guard lock(ed_.mu_);
    ed_.mouse_.push_back("release " + std::to_string(token));
  }
  void mouseGate(bool /*inFlight*/) override {}
  std::string frontmostApp() override {
    if (ed_.onFrontmostQuery) ed_.onFrontmostQuery();
    return ed_.frontmost();
  }
  std::uint64_t foregroundWindow() override { return ed_.foregroundWindow(); }
  bool focusIsSecret() override { return ed_.secretField.load(); }
  bool awaitFocusJudged() override { return !ed_.awaitFocusJudged || ed_.awaitFocusJudged(); }
  bool trayEnabled() override { return ed_.trayOn.load(); }
  void convertSelection(const std::function<bool()>& abandoned) override {
    if (ed_.convertSelection) ed_.convertSelection(abandoned);
  }

 private:
  SimulatedEditor& ed_;
};

SimulatedEditor::SimulatedEditor() = default;

SimulatedEditor::~SimulatedEditor() {
  // platform_ and mu_ are declared after engine and would be destroyed before it, while the engine
  // can still call them; it has to go first.
  engine.reset();
}

// The detection mode, clock and held-input settings are read once here, so changing them later has
// no effect on the running engine. A word list or layer that fails to load throws, which stops the
// test at its setup.
void SimulatedEditor::start(ExceptionStore* store, RollbackTracker* tracker) {
  auto ruList = detect::loadDictFromText("ru", kRussianWords);
  auto enList = detect::loadDictFromText("en", kEnglishWords);
  if (ruList.failed() || enList.failed()) throw std::runtime_error("test word lists");
  ru = std::make_unique<detect::Dict>(std::move(ruList.value));
  en = std::make_unique<detect::Dict>(std::move(enList.value));
  detector = std::make_unique<detect::Detector>(*ru, *en);
  if (!strictDetection) {
    Result<std::unique_ptr<detect::DetectionLayer>> layer = detect::makeDetectionLayer(*ru, *en);
    if (layer.failed()) throw std::runtime_error("detection layer: " + layer.error.text());
    detector->setLayer(std::move(layer.value));
  }

  platform_ = std::make_unique<Platform>(*this);
  Engine::Options options;
  options.undo = &undo;
  options.now = clock;
  options.watchHeldInput = watchHeldInput;
  options.heldInputLimit = heldInputLimit;
  engine = makeEngine(config, store, *detector, tracker, platform_->seams(), std::move(options));
}

// count is in code points, not bytes. With "nen " in the field, a count of 5 removes four
// characters, adds one to overErased_ and still inserts the text.
Error SimulatedEditor::replaceText(std::int64_t count, std::string_view text) {
  std::lock_guard lock(mu_);
  for (std::int64_t i = 0; i < count; ++i) {
    if (text_.empty()) {
      ++overErased_;
      continue;
    }
    text_.pop_back();
  }
  text_ += utf8::toCodePoints(text);
  return {};
}

void SimulatedEditor::deliver(KeyCode k, KeyChar c, KeyFlags f) {
  if (isModifierKeycode(k)) return;
  std::lock_guard lock(mu_);
  if (k == keycode::kTab && (f & kMaskAlt) != 0) {
    window_ = window_ == 1 ? 2 : 1;
    frontmost_ = window_ == 1 ? "notepad" : "winword";
    return;
  }
  // This must come before the shortcut check below, which would drop Ctrl+Backspace. From "ab cd"
  // it leaves "ab ", since the space stops the loop.
  if (k == keycode::kBackspace && (f & (kMaskAlt | kMaskCtrl)) != 0) {
    while (!text_.empty() && text_.back() != U' ') text_.pop_back();  // erase the word
    return;
  }
  if ((f & (kMaskCtrl | kMaskWin)) != 0) return;  // shortcuts type nothing
  if (k == keycode::kBackspace) {
    if (!text_.empty()) text_.pop_back();
  } else if (k == keycode::kReturn || k == keycode::kKeypadEnter || c == keychar::kReturn) {
    // The character is tested as well as the key code because sendChar() passes every character
    // under the code 0x1000.
    text_.push_back(U'\n');
  } else if (c >= 32 && c != keychar::kDelete &&
             !(c >= keychar::kFunctionKeyFirst && c <= keychar::kFunctionKeyLast)) {
    text_.push_back(static_cast<char32_t>(c));
  }
}

// A modifier's release is another onKeyEvent() with its flag cleared, so onKeyUp() is called for
// other keys only.
void SimulatedEditor::press(KeyCode k, KeyChar c, KeyFlags f) {
  if (!engine->onKeyEvent(k, c, f)) deliver(k, c, f);
  if (!isModifierKeycode(k)) engine->onKeyUp(k);
}

void SimulatedEditor::typeText(std::string_view text) {
  utf8::forEachCodePoint(text, [this](char32_t c) {
    if (c == U'\n') {
      press(keycode::kReturn, keychar::kReturn);
      return;
    }
    const bool upper = (c >= U'A' && c <= U'Z') || c == U'!' || c == U'?';
    press(keyCodeFor(c), static_cast<KeyChar>(c), upper ? kMaskShift : 0);
  });
}

void SimulatedEditor::shiftTap() {
  press(keycode::kShift, 0, kMaskShift);
  press(keycode::kShift, 0, 0);
}

// extra is set on the letter's press alone; the engine sees no separate press of that modifier.
void SimulatedEditor::ctrl(char32_t letter, KeyFlags extra) {
  press(keycode::kCtrl, 0, kMaskCtrl);
  press(keyCodeFor(letter), static_cast<KeyChar>(letter), kMaskCtrl | extra);
  press(keycode::kCtrl, 0, 0);
}

void SimulatedEditor::altTab() {
  press(keycode::kAlt, 0, kMaskAlt);
  press(keycode::kTab, keychar::kTab, kMaskAlt);
  press(keycode::kAlt, 0, 0);
}

void SimulatedEditor::setCustomWords(std::string_view lines) {
  detector->setCustomWords(
      std::make_shared<const detect::CustomWordSet>(detect::parseCustomDict(lines)));
}

void SimulatedEditor::backspace() {
  press(keycode::kBackspace, keychar::kDelete);
}

bool SimulatedEditor::click() {
  std::uint64_t token = 0;
  {
    // The token is taken under the lock, which is dropped before the engine is called, since
    // postMouse() and releaseMouse() need it too. A first click let through is recorded as "pass
    // 1".
    std::lock_guard lock(mu_);
    token = nextToken_++;
  }
  const bool held = engine->onMouseEvent(token, mouse::kLeftDown);
  if (!held) {
    std::lock_guard lock(mu_);
    mouse_.push_back("pass " + std::to_string(token));
  }
  return held;
}

std::string SimulatedEditor::text() const {
  std::lock_guard lock(mu_);
  return utf8::fromCodePoints(text_);
}

void SimulatedEditor::setText(std::string_view text) {
  std::lock_guard lock(mu_);
  text_ = utf8::toCodePoints(text);
}

// Emptying the field alone would leave the engine remembering words that are gone, and a later
// replacement could erase too much. The over-erase count, mouse records and sent Enters are kept,
// so they add up over a whole test.
void SimulatedEditor::clear() {
  setText("");
  engine->invalidateContext();
}

// Leaves window_ as it was, so a test can make the application's name and the window disagree.
void SimulatedEditor::setFrontmost(std::string_view appId) {
  std::lock_guard lock(mu_);
  frontmost_ = appId;
}

std::string SimulatedEditor::frontmost() const {
  std::lock_guard lock(mu_);
  return frontmost_;
}

void SimulatedEditor::setForegroundWindow(std::uint64_t window) {
  std::lock_guard lock(mu_);
  window_ = window;
}

std::uint64_t SimulatedEditor::foregroundWindow() const {
  std::lock_guard lock(mu_);
  return window_;
}

// There is no timeout: a test that holds up the engine's work must let it go before calling this.
void SimulatedEditor::settle() {
  while (engine->isBusy()) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

std::vector<std::string> SimulatedEditor::replayedMouse() const {
  std::lock_guard lock(mu_);
  return mouse_;
}

std::vector<std::pair<KeyCode, KeyFlags>> SimulatedEditor::sentEnters() const {
  std::lock_guard lock(mu_);
  return sentEnters_;
}

}  // namespace tavo::testing
