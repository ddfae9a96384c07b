// The single-dash command-line style that tavo and tavo-fix share: -name,
// -name=value and -name value; a second dash is tolerated.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavo::app {

struct KnownOption {
  std::string_view name;
  // false: a flag, on when given alone, or -name=true / -name=false.
  bool takesValue = false;
};

struct GivenOption {
  std::string_view name;   // as in the table of known options
  std::string_view value;  // options with a value; points into the arguments
  bool on = true;          // flags
};

enum class ScanStatus { ok, help, invalid };

struct ScannedArguments {
  ScanStatus status = ScanStatus::ok;
  std::string problem;             // what is wrong with an invalid command line
  std::vector<GivenOption> given;  // in the order given; a later repeat wins
  std::size_t firstOperand = 0;    // index of the first argument after the options
};

// Reads options from the front of arguments (those after the program name)
// until "--" (skipped), a lone "-" or the first argument without a dash. The
// value of an option that takes one may be the next argument, even when it
// starts with a dash. -h and -help ask for the usage.
ScannedArguments scanOptions(std::span<const std::string> arguments,
                             std::span<const KnownOption> known);

}  // namespace tavo::app
