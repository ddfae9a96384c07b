#include "simulated_editor.h"

#include <stdexcept>

#include "detect/rules/detection_layer.h"

namespace tavo::testing {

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

SimulatedEditor::SimulatedEditor() = default;

SimulatedEditor::~SimulatedEditor() {
  app.reset();
}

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

  PlatformOps ops;
  ops.replaceText = [this](std::int64_t count, std::string_view text) {
    if (beforeReplace) beforeReplace();
    if (replaceOverride) return replaceOverride(count, text);
    return replaceText(count, text);
  };
  ops.sendChar = [this](char32_t c) { deliver(0x1000, static_cast<KeyChar>(c), 0); };
  ops.sendEnter = [this](KeyCode k, KeyFlags f) {
    {
      std::lock_guard lock(mu_);
      sentEnters_.emplace_back(k, f);
    }
    deliver(k, keychar::kReturn, f);
  };
  ops.postKey = [this](KeyCode k, KeyChar c, KeyFlags f) { deliver(k, c, f); };
  ops.setCapsLock = [this](bool on) {
    if (capsLock.exchange(on) == on) return false;
    ++capsLockPresses;
    return true;
  };
  ops.postMouse = [this](std::uint64_t token, std::int64_t type) {
    std::lock_guard lock(mu_);
    mouse_.push_back("post " + std::to_string(token) + " " + std::to_string(type));
  };
  ops.releaseMouse = [this](std::uint64_t token) {
    std::lock_guard lock(mu_);
    mouse_.push_back("release " + std::to_string(token));
  };
  ops.frontmostApp = [this] {
    if (onFrontmostQuery) onFrontmostQuery();
    return frontmost();
  };
  ops.foregroundWindow = [this] { return foregroundWindow(); };
  ops.trayEnabled = [this] { return trayOn.load(); };
  if (convertSelection) {
    ops.convertSel = [this](detect::Detector& /*detector*/,
                            const std::function<bool()>& abandoned) {
      convertSelection(abandoned);
    };
  }
  ops.focusIsSecret = [this] { return secretField.load(); };
  ops.awaitFocusJudged = [this] { return !awaitFocusJudged || awaitFocusJudged(); };
  App::Options options;
  options.undo = &undo;
  options.now = clock;
  options.watchHeldInput = watchHeldInput;
  options.heldInputLimit = heldInputLimit;
  app = newApp(config, store, *detector, tracker, std::move(ops), std::move(options));
}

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
  if (k == keycode::kBackspace && (f & (kMaskAlt | kMaskCtrl)) != 0) {
    while (!text_.empty() && text_.back() != U' ') text_.pop_back();  // erase the word
    return;
  }
  if ((f & (kMaskCtrl | kMaskWin)) != 0) return;  // shortcuts type nothing
  if (k == keycode::kBackspace) {
    if (!text_.empty()) text_.pop_back();
  } else if (k == keycode::kReturn || k == keycode::kKeypadEnter || c == keychar::kReturn) {
    text_.push_back(U'\n');
  } else if (c >= 32 && c != keychar::kDelete &&
             !(c >= keychar::kFunctionKeyFirst && c <= keychar::kFunctionKeyLast)) {
    text_.push_back(static_cast<char32_t>(c));
  }
}

void SimulatedEditor::press(KeyCode k, KeyChar c, KeyFlags f) {
  if (!app->onKeyEvent(k, c, f)) deliver(k, c, f);
  if (!isModifierKeycode(k)) app->onKeyUp(k);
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
    std::lock_guard lock(mu_);
    token = nextToken_++;
  }
  const bool held = app->onMouseEvent(token, mouse::kLeftDown);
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

void SimulatedEditor::clear() {
  setText("");
  app->invalidateContext();
}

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

void SimulatedEditor::settle() {
  while (app->isBusy()) std::this_thread::sleep_for(std::chrono::microseconds(200));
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
