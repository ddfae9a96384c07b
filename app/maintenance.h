// The maintenance commands: list, forget and clear the learned exceptions,
// then exit.
#pragma once

#include <functional>
#include <string_view>

#include "app/options.h"

namespace tavo::app {

// Where the program's text output goes; tests capture it.
struct Streams {
  std::function<void(std::string_view text)> out;
  std::function<void(std::string_view text)> err;
};

// Standard output and standard error, written through at once. tavo.exe
// has streams of its own (app/console_windows.h).
Streams standardStreams();

// What a command that changed the file says on streams.err when Tavo is
// running: the running program works from the copy it read at its start and
// writes that copy back whenever it learns a word.
inline constexpr std::string_view kRunningInstanceNote =
    "note: Tavo is running and keeps its own copy of the exceptions: it goes on using the old "
    "list and writes it back when it next learns a word. Quit Tavo and run the command again "
    "for the change to last.\n";

// Opens the exception store of the configuration folder, runs the first
// command that applies (list, forget, forget-app, clear) with its result on
// streams.out, closes the store and answers kExitOk. A failure is logged
// and answers kExitFatal. instanceRunning: another process of the program
// is running, so a change also brings kRunningInstanceNote.
int runMaintenance(const Options& options, const Streams& streams, bool instanceRunning = false);

}  // namespace tavo::app
