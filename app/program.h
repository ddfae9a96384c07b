// The program from its arguments to its end, the same on every operating
// system: the single-instance guard, the options, the maintenance commands
// on the learned exceptions, and the start-up that builds the parts of the
// system and connects them. What only an operating system can do (hooks,
// tray, termination requests, ending the process) comes in through Platform.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "app/maintenance.h"
#include "app/options.h"
#include "base/error.h"
#include "detect/lists/dict.h"
#include "engine/engine.h"
#include "engine/input_sink.h"
#include "layout/keyboard_layout.h"

namespace tavo {

namespace detect {
class Detector;
}
namespace settings {
struct Config;
}

namespace app {

// Flushes the standard streams and ends the process with the status at
// once: no destructors run, so threads still at work cannot trip over them.
[[noreturn]] void exitImmediately(int status);

// What start-up hands the tray once every part is built. The references
// stay valid until the process ends.
struct StartedProgram {
  Engine& engine;
  settings::Config& config;
  // The clean-up before exit, for the tray's Quit.
  std::function<void()> beforeExit;
};

// The per-user single-instance object.
class InstanceGuard {
 public:
  virtual ~InstanceGuard() = default;
  // Claimed by the normal start-up only; false when another instance holds
  // it, and the process then ends at once after telling it.
  virtual bool claim() = 0;
  // Tells the running instance that the program was started again.
  virtual void tellRunning() = 0;
  // Whether another instance holds it, without claiming it: the usage and
  // the maintenance commands run beside a running program.
  virtual bool heldElsewhere() = 0;
};

// The parts start-up builds with the system's help, and the engine's
// connection to the system.
class StartUpSteps {
 public:
  virtual ~StartUpSteps() = default;
  // The word lists built into the program.
  virtual Result<detect::Dict> loadDict(std::string_view lang) = 0;
  // Reads the Russian layout installed, whose punctuation keys words typed
  // on the wrong layout are converted through; empty: the standard layout.
  virtual layout::ReadKey russianKeyReader() = 0;
  // The custom-dictionary watcher. Answers its stop (safe to repeat),
  // which the clean-up before exit calls; empty when none runs.
  virtual std::function<void()> startCustomDictionary(detect::Detector& detector) = 0;
  // What the engine asks of the system (engine/platform.h); InertPlatform
  // where the engine reaches nothing outside itself.
  virtual std::unique_ptr<EnginePlatform> enginePlatform() = 0;
  // Gives the hooks the engine; null withdraws it.
  virtual void attachEngine(InputSink* engine) = 0;
};

// What the user sees of the program and how its process lives and ends.
class Shell {
 public:
  virtual ~Shell() = default;
  virtual void startTray(const StartedProgram& program) = 0;
  virtual void showTrayMessage(std::string_view title, std::string_view text) = 0;
  virtual void refreshFrontmostApp() = 0;
  // The main thread's message loop; returns when the loop ends.
  virtual void runAppLoop() = 0;
  // Whether the process listens for interrupt and termination requests;
  // when it does, waitForTermination blocks until the first one.
  virtual bool listensForTermination() = 0;
  virtual void waitForTermination() = 0;
  // Ends the process with the status (exitImmediately). Tests give one that
  // returns, after which the start-up withdraws what it published and
  // returns the status.
  virtual void endProcess(int status) = 0;
};

// The keyboard hook, on a system that has one.
class KeyboardHook {
 public:
  virtual ~KeyboardHook() = default;
  virtual Error ensure() = 0;
  virtual bool ready() = 0;
  // Keeps retrying in the background; returns at once.
  virtual void retryInBackground() = 0;
};

// The steps of the program that depend on the operating system; each
// outlives runProgram.
struct Platform {
  InstanceGuard& instance;
  StartUpSteps& steps;
  Shell& shell;
  // Null: this system has no keyboard hook and the engine receives no key
  // events.
  KeyboardHook* keyboardHook = nullptr;
};

// The whole program; arguments[0] is the program name. Answers the exit
// status when the program ends by returning: the usage, a maintenance
// command, a second instance, settings that disable the program, or a
// platform whose endProcess returns.
int runProgram(std::span<const std::string> arguments, const Platform& platform,
               const Streams& streams);

}  // namespace app
}  // namespace tavo
