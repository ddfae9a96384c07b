#include "app/program.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <utility>

#include "app/quit.h"
#include "base/detached_thread.h"
#include "base/logging.h"
#include "detect/detector.h"
#include "detect/rules/detection_layer.h"
#include "learn/exceptions.h"
#include "learn/rollback.h"
#include "settings/config.h"

namespace tavo::entry {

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
  std::unique_ptr<App> app;
  // Shared with the shutdown thread, which may outlive a start-up that
  // returns (tests only).
  std::shared_ptr<BeforeExit> beforeExit;
  std::function<void()> stopCustomDictionary;
};

int endWith(Platform& platform, int status) {
  platform.endProcess(status);
  return status;
}

int fatal(Platform& platform, std::string_view message) {
  logging::writeLine(message);
  return endWith(platform, kExitFatal);
}

// One of the two embedded dictionaries, or null after the fatal line.
std::unique_ptr<detect::Dict> loadDictionary(Platform& platform, std::string_view lang,
                                             std::string_view languageName) {
  Result<detect::Dict> loaded = platform.loadDict(lang);
  if (loaded.failed()) {
    fatal(platform, fmt::format("Cannot load {} dict: {}", languageName, loaded.error.text()));
    return nullptr;
  }
  auto dict = std::make_unique<detect::Dict>(std::move(loaded.value));
  logging::log("{} dict: {} words", languageName, dict->wordCount());
  return dict;
}

// Installs the keyboard hook and logs how it went; whether it is ready.
bool startKeyboardHook(Platform& platform) {
  if (!platform.ensureKeyboardHook) {
    logging::log("No keyboard hook on this platform: the engine receives no key events");
    return false;
  }
  const Error failed = platform.ensureKeyboardHook();
  if (failed.failed()) {
    logging::log("Keyboard hook not ready: {}", failed.text());
    if (platform.showTrayMessage) {
      platform.showTrayMessage("Tavo не запустился",
                               "Проверьте журнал Tavo и попробуйте запустить программу снова");
    }
    if (platform.retryKeyboardHookInBackground) platform.retryKeyboardHookInBackground();
  } else {
    logging::log("Keyboard hook started");
  }
  return platform.isKeyboardHookReady ? platform.isKeyboardHookReady() : !failed.failed();
}

// Waits for the first interrupt or termination request, then runs the
// clean-up and ends the process.
void startShutdownThread(const Platform& platform, std::shared_ptr<const BeforeExit> beforeExit) {
  if (!platform.waitForTermination) return;
  const Error err =
      startDetachedThread([wait = platform.waitForTermination, end = platform.endProcess,
                           beforeExit = std::move(beforeExit)] {
        try {
          wait();
          logging::log("Shutting down");
          beforeExit->run();
        } catch (const std::exception& e) {
          logging::log("PANIC in shutdown thread: {}", e.what());
        }
        end(kExitOk);
      });
  if (err.failed()) logging::log("Cannot start the shutdown thread: {}", err.text());
}

int startUp(StartedParts& parts, Platform& platform, const Options& options) {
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
      if (platform.russianKeyReader) {
        parts.detector->setPunctuationConversion(layout::PunctuationConversion(
            layout::kUsEnglish,
            layout::KeyboardLayout::read(layout::kStandardRussian, platform.russianKeyReader())));
      }
    }
  }
  parts.app = newApp(*parts.config, parts.store.get(), *parts.detector, parts.tracker.get(),
                     platform.platformOps ? platform.platformOps() : PlatformOps{});

  parts.beforeExit = std::make_shared<BeforeExit>(
      parts.app.get(),
      [&stopCustomDictionary = parts.stopCustomDictionary, store = parts.store.get()] {
        if (stopCustomDictionary) stopCustomDictionary();
        if (store != nullptr) store->close();
      });

  if (platform.attachEngine) platform.attachEngine(parts.app.get());
  if (platform.startTray) {
    platform.startTray(StartedProgram{*parts.app, *parts.config,
                                      [beforeExit = parts.beforeExit] { beforeExit->run(); }});
  }

  if (platform.startCustomDictionary) {
    parts.stopCustomDictionary = platform.startCustomDictionary(*parts.detector);
  }
  if (platform.refreshFrontmostApp) platform.refreshFrontmostApp();

  const bool hookReady = startKeyboardHook(platform);
  if (!platform.ensureKeyboardHook) {
    logging::log("Tavo ready (no keyboard hook)");
  } else if (hookReady) {
    logging::log("Tavo ready");
  } else {
    logging::log("Tavo waiting for Accessibility permission");
  }

  startShutdownThread(platform, parts.beforeExit);

  if (platform.runAppLoop) platform.runAppLoop();
  // The loop ended without Quit: the process ends without the clean-up.
  return endWith(platform, kExitOk);
}

// Only reached when the process did not end: before the parts go, nothing
// handed out may still point at them.
void withdraw(StartedParts& parts, Platform& platform) {
  if (parts.app && platform.attachEngine) platform.attachEngine(nullptr);
  if (parts.beforeExit) parts.beforeExit->withdraw();
  if (parts.stopCustomDictionary) parts.stopCustomDictionary();
}

int runNormally(Platform& platform, const Options& options) {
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

int runProgram(std::span<const std::string> arguments, Platform& platform, const Streams& streams) {
  const ParsedOptions parsed = parseOptions(arguments.empty() ? arguments : arguments.subspan(1));
  // A second start that would run the program ends before it leaves a
  // trace of its own (the running one notes it); asking for the usage or a
  // maintenance command does not start a second program, so those run
  // beside the first.
  const bool normalRun = parsed.status == ParseStatus::ok && !parsed.options.maintenance();
  if (normalRun && platform.claimSingleInstance && !platform.claimSingleInstance()) {
    if (platform.tellRunningInstance) platform.tellRunningInstance();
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
    return runMaintenance(parsed.options, streams,
                          platform.instanceRunning && platform.instanceRunning());
  }
  return runNormally(platform, parsed.options);
}

}  // namespace tavo::entry
