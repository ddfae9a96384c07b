// The maintenance commands: list, forget and clear the learned exceptions,
// then exit.
#pragma once

#include <functional>
#include <string_view>

#include "app/options.h"

namespace tavo::entry {

// Where the program's text output goes; tests capture it.
struct Streams {
  std::function<void(std::string_view text)> out;
  std::function<void(std::string_view text)> err;
};

// Standard output and standard error, written through at once.
Streams standardStreams();

// Opens the exception store of the configuration folder, runs the first
// command that applies (list, forget, forget-app, clear) with its result on
// streams.out, closes the store and answers kExitOk. A failure is logged
// and answers kExitFatal.
int runMaintenance(const Options& options, const Streams& streams);

}  // namespace tavo::entry
