// The command line of tavo-fix, in the program's single-dash style, and its
// usage text.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "app/command_line.h"

#include "tools/tavo_fix/text_fixer.h"

namespace tavo::fix {

inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitUsage = 2;

// The name that stands for standard input among the files.
inline constexpr std::string_view kStandardInput = "-";

struct FixCommandLine {
  FixSettings settings;
  std::string customFile;          // empty: no custom dictionary
  bool strictDetection = false;    // the dictionary rules without the detection layer
  std::vector<std::string> files;  // empty: standard input
};

using ParseStatus = app::ScanStatus;

struct ParsedFixCommandLine {
  ParseStatus status = ParseStatus::ok;
  FixCommandLine commandLine;
  std::string problem;  // what is wrong with an invalid command line
};

// The arguments after the program name. Options take one dash (a second one
// is tolerated): -explain and -strict-detection (or -name=true/false), -custom FILE,
// -min-word-length N, also as -name=value. Options end at "--" or at the
// first other argument; the rest are the files. -h and -help ask for the
// usage.
ParsedFixCommandLine parseFixCommandLine(std::span<const std::string> arguments);

std::string fixUsageText();

}  // namespace tavo::fix
