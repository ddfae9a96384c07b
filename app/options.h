// The command line: the options, their parsing in the single-dash style,
// and the usage text.
#pragma once

#include <span>
#include <string>

#include "app/command_line.h"

namespace tavo::app {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFatal = 1;
inline constexpr int kExitUsage = 2;

struct Options {
  bool listExceptions = false;
  std::string forget;     // empty: not given
  std::string forgetApp;  // empty: not given
  bool clearExceptions = false;
  bool verbose = false;
  bool strictDetection = false;  // the dictionary rules without the detection layer

  // Whether a maintenance command was asked for instead of the normal run.
  bool maintenance() const;
};

using ParseStatus = app::ScanStatus;

struct ParsedOptions {
  ParseStatus status = ParseStatus::ok;
  Options options;
  std::string problem;  // what is wrong with an invalid command line
};

// The arguments after the program name. Options take one dash (a second
// one is tolerated): -name, -name=value, and -name value for text options;
// flags also take -name=true or -name=false. A later repeat of an option
// wins. Parsing stops at "--" and at the first argument that is not an
// option; -h and -help ask for the usage.
ParsedOptions parseOptions(std::span<const std::string> arguments);

// "Usage of tavo:" followed by the options with their help texts.
std::string usageText();

}  // namespace tavo::app
