#include "app/program.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <utility>

#include "app/quit.h"
#include "base/callback_guard.h"
#include "base/detached_thread.h"
#include "base/logging.h"
#include "detect/detector.h"
#include "detect/rules/detection_layer.h"
#include "layout/punctuation_conversion.h"
#include "learn/exceptions.h"
#include "learn/rollback.h"
#include "settings/config.h"

namespace tavo::app {

namespace {

// What the normal start-up builds. They live until the process ends; the
// engine refers to all the others, so it is declared last and goes first.
struct StartedParts {
  std::unique_ptr<settings::Config> config;
  std::unique_ptr<ExceptionStore> store;
  std::unique_ptr<RollbackTracker> tracker;
  std::unique_ptr<detect::Dict> russian;
  std::unique_ptr<detect::Dict> english;
  std::unique_ptr<detect::Detector> detector;
  std::unique_ptr<EnginePlatform> enginePlatform;
  std::unique_ptr<Engine> engine;
  // Shared with the shutdown thread, which may outlive a start-up that
  // returns (tests only).
  std::shared_ptr<BeforeExit> beforeExit;
  std::function<void()> stopCustomDictionary;
};

int endWith(const Platform& platform, int status) {
  platform.shell.endProcess(status);
  return status;
}

int fatal(const Platform& platform, std::string_view message) {
  logging::writeLine(message);
  return endWith(platform, kExitFatal);
}

// One of the two embedded dictionaries, or null after the fatal line.
std::unique_ptr<detect::Dict> loadDictionary(const Platform& platform, std::string_view lang,
                                             std::string_view languageName) {
  Result<detect::Dict> loaded = platform.steps.loadDict(lang);
  if (loaded.failed()) {
    fatal(platform, fmt::format("Cannot load {} dict: {}", languageName, loaded.error.text()));
    return nullptr;
  }
  auto dict = std::make_unique<detect::Dict>(std::move(loaded.value));
  logging::log("{} dict: {} words", languageName, dict->wordCount());
  return dict;
}

// Installs the keyboard hook and logs how it went; whether it is ready.
bool startKeyboardHook(const Platform& platform) {
  KeyboardHook* const hook = platform.keyboardHook;
  if (hook == nullptr) {
    logging::log("No keyboard hook on this platform: the engine receives no key events");
    return false;
  }
  const Error failed = hook->ensure();
  if (failed.failed()) {
    logging::log("Keyboard hook not ready: {}", failed.text());
    platform.shell.showTrayMessage("Tavo не запустился",
                                   "Проверьте журнал Tavo и попробуйте запустить программу снова");
    hook->retryInBackground();
  } else {
    logging::log("Keyboard hook started");
  }
  return hook->ready();
}

// Waits for the first interrupt or termination request, then runs the
// clean-up and ends the process.
void startShutdownThread(const Platform& platform, std::shared_ptr<const BeforeExit> beforeExit) {
  Shell& shell = platform.shell;
  if (!shell.listensForTermination()) return;
  const Error err = startDetachedThread([&shell, beforeExit = std::move(beforeExit)] {
    guardCallback("shutdown thread", [&] {
      shell.waitForTermination();
      logging::log("Shutting down");
      beforeExit->run();
    });
    shell.endProcess(kExitOk);
  });
  if (err.failed()) logging::log("Cannot start the shutdown thread: {}", err.text());
}

int startUp(StartedParts& parts, const Platform& platform, const Options& options) {
  logging::log("Tavo starting...");

  Result<std::unique_ptr<settings::Config>> loaded = settings::loadConfig();
  if (loaded.failed()) logging::log("Config warning: {}", loaded.error.text());
  parts.config = std::move(loaded.value);
  if (!parts.config) parts.config = settings::defaultConfig();
  if (!parts.config->enabled) {
    logging::log("Disabled in config, exiting");
    return kExitOk;
  }

  Result<std::unique_ptr<ExceptionStore>> opened = newExceptionStore();
  if (opened.failed()) {
    logging::log("Exceptions store warning: {} — running without learning", opened.error.text());
  }
  parts.store = std::move(opened.value);

  parts.tracker = std::make_unique<RollbackTracker>(parts.store.get());

  parts.russian = loadDictionary(platform, "ru", "Russian");
  if (!parts.russian) return kExitFatal;
  parts.english = loadDictionary(platform, "en", "English");
  if (!parts.english) return kExitFatal;

  parts.detector = std::make_unique<detect::Detector>(*parts.russian, *parts.english);
  if (options.strictDetection) {
    logging::log("Strict detection: words are judged by the dictionary rules alone");
  } else {
    Result<std::unique_ptr<detect::DetectionLayer>> layer =
        detect::makeDetectionLayer(*parts.russian, *parts.english);
    if (layer.failed()) {
      // The dictionary rules still work without the character models.
      logging::log("Detection layer not loaded, using the dictionary rules alone: {}",
                   layer.error.text());
    } else {
      parts.detector->setLayer(std::move(layer.value));
      if (const layout::ReadKey reader = platform.steps.russianKeyReader()) {
        parts.detector->setPunctuationConversion(layout::PunctuationConversion(
            layout::kUsEnglish, layout::KeyboardLayout::read(layout::kStandardRussian, reader)));
      }
    }
  }
  parts.enginePlatform = platform.steps.enginePlatform();
  if (!parts.enginePlatform) parts.enginePlatform = std::make_unique<InertPlatform>();
  parts.engine = makeEngine(*parts.config, parts.store.get(), *parts.detector, parts.tracker.get(),
                            parts.enginePlatform->seams());

  parts.beforeExit = std::make_shared<BeforeExit>(
      parts.engine.get(),
      [&stopCustomDictionary = parts.stopCustomDictionary, store = parts.store.get()] {
        if (stopCustomDictionary) stopCustomDictionary();
        if (store != nullptr) store->close();
      });

  platform.steps.attachEngine(parts.engine.get());
  platform.shell.startTray(StartedProgram{*parts.engine, *parts.config,
                                          [beforeExit = parts.beforeExit] { beforeExit->run(); }});

  parts.stopCustomDictionary = platform.steps.startCustomDictionary(*parts.detector);
  platform.shell.refreshFrontmostApp();

  const bool hookReady = startKeyboardHook(platform);
  if (platform.keyboardHook == nullptr) {
    logging::log("Tavo ready (no keyboard hook)");
  } else if (hookReady) {
    logging::log("Tavo ready");
  } else {
    logging::log("Tavo waiting for the keyboard hook");
  }

  startShutdownThread(platform, parts.beforeExit);

  platform.shell.runAppLoop();
  // The loop ended without Quit: the process ends without the clean-up.
  return endWith(platform, kExitOk);
}

// Only reached when the process did not end: before the parts go, nothing
// handed out may still point at them.
void withdraw(StartedParts& parts, const Platform& platform) {
  if (parts.engine) platform.steps.attachEngine(nullptr);
  if (parts.beforeExit) parts.beforeExit->withdraw();
  if (parts.stopCustomDictionary) parts.stopCustomDictionary();
}

int runNormally(const Platform& platform, const Options& options) {
  StartedParts parts;
  const int status = startUp(parts, platform, options);
  withdraw(parts, platform);
  return status;
}

}  // namespace

void exitImmediately(int status) {
  // Lines the hook thread and the worker queued are not lost with the
  // process: the log's writer may not have come round to them.
  logging::writeQueuedLines();
  std::fflush(nullptr);
  std::_Exit(status);
}

int runProgram(std::span<const std::string> arguments, const Platform& platform,
               const Streams& streams) {
  const ParsedOptions parsed = parseOptions(arguments.empty() ? arguments : arguments.subspan(1));
  // A second start that would run the program ends before it leaves a
  // trace of its own (the running one notes it); asking for the usage or a
  // maintenance command does not start a second program, so those run
  // beside the first.
  const bool normalRun = parsed.status == ParseStatus::ok && !parsed.options.maintenance();
  if (normalRun && !platform.instance.claim()) {
    platform.instance.tellRunning();
    return kExitOk;
  }
  logging::openLogFile();

  switch (parsed.status) {
    case ParseStatus::help:
      streams.err(usageText());
      return kExitOk;
    case ParseStatus::invalid:
      streams.err(parsed.problem + "\n" + usageText());
      return kExitUsage;
    case ParseStatus::ok:
      break;
  }

  logging::setVerbose(parsed.options.verbose);
  if (!normalRun) {
    return runMaintenance(parsed.options, streams, platform.instance.heldElsewhere());
  }
  return runNormally(platform, parsed.options);
}

}  // namespace tavo::app
