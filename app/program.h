// The program from its arguments to its end, the same on every operating
// system: the single-instance guard, the options, the maintenance commands
// on the learned exceptions, and the start-up that builds the parts of the
// system and connects them. What only an operating system can do (hooks,
// tray, termination requests, ending the process) comes in through Platform.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "app/maintenance.h"
#include "app/options.h"
#include "base/error.h"
#include "detect/lists/dict.h"
#include "engine/app.h"
#include "engine/input_sink.h"
#include "layout/punctuation_conversion.h"

namespace tavo {

namespace detect {
class Detector;
}
namespace settings {
struct Config;
}

namespace entry {

// Flushes the standard streams and ends the process with the status at
// once: no destructors run, so threads still at work cannot trip over them.
[[noreturn]] void exitImmediately(int status);

// What start-up hands the tray once every part is built. The references
// stay valid until the process ends.
struct StartedProgram {
  App& engine;
  settings::Config& config;
  // The clean-up before exit, for the tray's Quit.
  std::function<void()> beforeExit;
};

// The steps of the program that depend on the operating system. An empty
// entry is a step this platform does not have.
struct Platform {
  // The per-user single-instance object, claimed by the normal start-up
  // only; false when another instance holds it, and the process then ends
  // at once after telling it.
  std::function<bool()> claimSingleInstance;
  // Tells the running instance that the program was started again.
  std::function<void()> tellRunningInstance;
  // Whether another instance holds that object, without claiming it: the
  // usage and the maintenance commands run beside a running program.
  std::function<bool()> instanceRunning;
  // The engine's operations on the system. Empty: the engine reaches
  // nothing outside itself (see PlatformOps).
  std::function<PlatformOps()> platformOps;
  // Gives the hooks the engine; null withdraws it.
  std::function<void(InputSink* engine)> attachEngine;
  std::function<void(const StartedProgram& program)> startTray;
  std::function<void(std::string_view title, std::string_view text)> showTrayMessage;
  // The custom-dictionary watcher. Answers its stop (safe to repeat),
  // which the clean-up before exit calls; empty when none runs.
  std::function<std::function<void()>(detect::Detector& detector)> startCustomDictionary;
  std::function<void()> refreshFrontmostApp;
  // Reads the Russian layout installed, whose punctuation keys words typed
  // on the wrong layout are converted through; empty: the standard layout.
  std::function<layout::ReadKey()> russianKeyReader;
  // Empty: this platform has no keyboard hook and the engine receives no
  // key events.
  std::function<Error()> ensureKeyboardHook;
  std::function<bool()> isKeyboardHookReady;
  // Keeps retrying the keyboard hook in the background; returns at once.
  std::function<void()> retryKeyboardHookInBackground;
  // Blocks until the first interrupt or termination request. Empty: the
  // process does not listen for them.
  std::function<void()> waitForTermination;
  // The main thread's message loop; returns when the loop ends.
  std::function<void()> runAppLoop;
  // Ends the process with the status. Tests give one that returns, after
  // which the start-up withdraws what it published and returns the status.
  std::function<void(int status)> endProcess = exitImmediately;
  // The word lists built into the program.
  std::function<Result<detect::Dict>(std::string_view lang)> loadDict = detect::loadDict;
};

// The whole program; arguments[0] is the program name. Answers the exit
// status when the program ends by returning: the usage, a maintenance
// command, a second instance, settings that disable the program, or a
// platform whose endProcess returns.
int runProgram(std::span<const std::string> arguments, Platform& platform, const Streams& streams);

}  // namespace entry
}  // namespace tavo
