// A fake of the engine's platform that records what it was asked, in order,
// one line per call, and answers from knobs the test sets: the program and
// window in front, the password field, the pause. Its records are read back
// by the test as the expected screen of calls.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform.h"
#include "unicode/utf8.h"

namespace tavo::testing {

class FakePlatform final : public EnginePlatform {
 public:
  // Knobs.
  std::atomic<bool> secretField{false};
  std::atomic<bool> trayOn{true};
  std::atomic<std::uint64_t> window{1};
  std::function<bool()> focusJudged;  // empty: judged at once

  void setFrontmost(std::string_view app) {
    std::lock_guard lock(mu_);
    frontmost_ = app;
  }

  // What the engine asked for, one line per call, in order; only the
  // calls that act on the system (not the questions).
  std::vector<std::string> calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }

  Error replaceText(std::int64_t count, std::string_view text) override {
    note("replace " + std::to_string(count) + " " + std::string(text));
    return {};
  }
  void sendChar(char32_t c) override { note("char " + utf8::encode(c)); }
  void sendEnter(KeyCode k, KeyFlags f) override {
    note("enter " + std::to_string(k) + " " + std::to_string(f));
  }
  bool setCapsLock(bool on) override {
    note(on ? "caps on" : "caps off");
    return true;
  }
  void postKey(KeyCode k, KeyChar c, KeyFlags f) override {
    note("key " + std::to_string(k) + " " + std::to_string(c) + " " + std::to_string(f));
  }
  void postMouse(std::uint64_t token, std::int64_t type) override {
    note("mouse " + std::to_string(token) + " " + std::to_string(type));
  }
  void releaseMouse(std::uint64_t token) override { note("release " + std::to_string(token)); }
  void mouseGate(bool inFlight) override { note(inFlight ? "gate on" : "gate off"); }
  std::string frontmostApp() override {
    std::lock_guard lock(mu_);
    return frontmost_;
  }
  std::uint64_t foregroundWindow() override { return window.load(); }
  bool focusIsSecret() override { return secretField.load(); }
  bool awaitFocusJudged() override { return !focusJudged || focusJudged(); }
  bool trayEnabled() override { return trayOn.load(); }
  void convertSelection(const std::function<bool()>& /*abandoned*/) override {
    note("convert selection");
  }

 private:
  void note(std::string line) {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(line));
  }

  mutable std::mutex mu_;
  std::string frontmost_ = "notepad";
  std::vector<std::string> calls_;
};

}  // namespace tavo::testing
