// A platform for the program-entry tests whose every step writes its name
// to a journal: the single-instance object, the start-up steps, the shell
// and the keyboard hook, each answering as the test sets it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/program.h"
#include "detect/lists/dict.h"
#include "engine/engine.h"
#include "tests/engine/fake_platform.h"

namespace tavo::testing {

constexpr std::string_view kRussianWords = "привет\nмир\nкак\n";
constexpr std::string_view kEnglishWords = "hello\nworld\n";

// A platform whose every step writes its name to a journal.
class RecordingPlatform final : public app::InstanceGuard,
                                public app::StartUpSteps,
                                public app::Shell,
                                public app::KeyboardHook {
 public:
  bool claim() override {
    note("claimSingleInstance");
    return !otherInstance;
  }
  void tellRunning() override { note("tellRunningInstance"); }
  bool heldElsewhere() override { return otherInstance; }

  Result<detect::Dict> loadDict(std::string_view lang) override {
    if (lang == failingDict) return {detect::Dict(), Error("list damaged")};
    return detect::loadDictFromText(lang, lang == "ru" ? kRussianWords : kEnglishWords);
  }
  layout::ReadKey russianKeyReader() override { return {}; }
  std::function<void()> startCustomDictionary(detect::Detector&) override {
    note("startCustomDictionary");
    return [this] { note("stopCustomDictionary"); };
  }
  std::unique_ptr<EnginePlatform> enginePlatform() override {
    note("enginePlatform");
    return std::make_unique<FakePlatform>();  // notepad in front
  }
  void attachEngine(InputSink* engine) override {
    note(engine != nullptr ? "attachEngine" : "attachEngine(null)");
    std::lock_guard lock(mu_);
    engine_ = engine;
  }

  void startTray(const app::StartedProgram& program) override {
    note(&program.engine == engine() ? "startTray(attached engine)" : "startTray");
  }
  void showTrayMessage(std::string_view title, std::string_view text) override {
    note("showTrayMessage " + std::string(title) + " | " + std::string(text));
  }
  void refreshFrontmostApp() override { note("refreshFrontmostApp"); }
  void runAppLoop() override {
    note("runAppLoop");
    if (duringLoop) duringLoop();
  }
  bool listensForTermination() override { return static_cast<bool>(waitForTerminationStep); }
  void waitForTermination() override { waitForTerminationStep(); }
  void endProcess(int status) override {
    if (endProcessStep) {
      endProcessStep(status);
    } else {
      note("endProcess " + std::to_string(status));
    }
  }

  Error ensure() override {
    note("ensureKeyboardHook");
    return hookError;
  }
  bool ready() override {
    note("isKeyboardHookReady");
    return !hookError.failed();
  }
  void retryInBackground() override { note("retryKeyboardHookInBackground"); }

  app::Platform platform() { return {*this, *this, *this, withHook ? this : nullptr}; }

  void note(std::string step) {
    std::lock_guard lock(mu_);
    journal_.push_back(std::move(step));
  }
  std::vector<std::string> journal() const {
    std::lock_guard lock(mu_);
    return journal_;
  }
  InputSink* engine() const {
    std::lock_guard lock(mu_);
    return engine_;
  }

  Error hookError;
  bool withHook = true;
  bool otherInstance = false;
  std::string failingDict;
  std::function<void()> duringLoop;
  // Set: the process listens for termination requests and this waits for one.
  std::function<void()> waitForTerminationStep;
  // Set: replaces the journal's note of the end.
  std::function<void(int status)> endProcessStep;

 private:
  mutable std::mutex mu_;
  std::vector<std::string> journal_;
  InputSink* engine_ = nullptr;
};

}  // namespace tavo::testing
