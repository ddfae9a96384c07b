/*
 * Describes the program's options in one table that drives both parsing and the usage text.
 * parseOptions derives from it the list that scanOptions checks names against, then stores each
 * scanned option in the Options member its row points to. A new option needs a member and a row
 * here, plus a term in maintenance() if it is a command.
 */
#include "app/options.h"

#include <fmt/format.h>

#include <array>
#include <string_view>

#include "app/command_line.h"

namespace tavo::app {

namespace {

// Exactly one of flag and text is set.
struct OptionDef {
  std::string_view name;
  std::string_view help;
  bool Options::*flag = nullptr;
  std::string Options::*text = nullptr;
  std::string_view valueName = {};  // text options: what the value is
};

constexpr std::array<OptionDef, 6> kOptionDefs{{
    {"list-exceptions", "print learned exceptions and exit", &Options::listExceptions},
    {"forget", "remove exceptions for a word and exit", nullptr, &Options::forget, "word"},
    {"forget-app", "remove all exceptions for an app bundle id and exit", nullptr,
     &Options::forgetApp, "app"},
    {"clear-exceptions", "remove all exceptions and exit", &Options::clearExceptions},
    {"verbose", "enable verbose per-keystroke logging", &Options::verbose},
    {"strict-detection", "judge words by the dictionary rules alone", &Options::strictDetection},
}};

}  // namespace

bool Options::maintenance() const {
  // An empty text counts as not given, so -forget= alone does not ask for maintenance.
  return listExceptions || !forget.empty() || !forgetApp.empty() || clearExceptions;
}

ParsedOptions parseOptions(std::span<const std::string> arguments) {
  std::array<app::KnownOption, kOptionDefs.size()> known;
  for (std::size_t i = 0; i < kOptionDefs.size(); ++i) {
    known[i] = {kOptionDefs[i].name, kOptionDefs[i].text != nullptr};
  }
  const app::ScannedArguments scanned = app::scanOptions(arguments, known);
  ParsedOptions parsed;
  parsed.status = scanned.status;
  parsed.problem = scanned.problem;
  // On help or an error the options keep their defaults, even if some were read before it.
  if (parsed.status != ParseStatus::ok) return parsed;
  for (const app::GivenOption& given : scanned.given) {
    for (const OptionDef& def : kOptionDefs) {
      if (def.name != given.name) continue;
      // Assigning in the order given makes the last repeat win: -verbose -verbose=false leaves
      // verbose off.
      if (def.flag != nullptr) parsed.options.*(def.flag) = given.on;
      if (def.text != nullptr) parsed.options.*(def.text) = std::string(given.value);
    }
  }
  return parsed;
}

std::string usageText() {
  std::string usage = "Usage of tavo:\n";
  for (const OptionDef& def : kOptionDefs) {
    usage += fmt::format("  -{}", def.name);
    if (def.text != nullptr) usage += fmt::format(" {}", def.valueName);
    usage += fmt::format("\n    \t{}\n", def.help);
  }
  return usage;
}

}  // namespace tavo::app
