/*
 * Turns command-line arguments into an Options value and builds the usage text, both driven by one
 * table of option definitions. parseOptions walks the arguments from the left, looks each name up
 * in the table and writes through the member pointer found there, so a new row is parsed and
 * listed without further code. The first error ends the walk and returns a fresh result, without
 * the options read so far.
 */
#include "engine/options.h"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <string_view>

#include "unicode/utf8.h"

namespace tavo::entry {

namespace {

// Exactly one of flag and text is set.
struct OptionDef {
  std::string_view name;
  std::string_view help;
  bool Options::*flag = nullptr;
  std::string Options::*text = nullptr;
  std::string_view valueName = {};  // text options: what the value is
};

// An added row needs the size raised too; a size larger than the rows would leave a blank entry
// that usageText prints.
constexpr std::array<OptionDef, 6> kOptionDefs{{
    {"list-exceptions", "print learned exceptions and exit", &Options::listExceptions},
    {"forget", "remove exceptions for a word and exit", nullptr, &Options::forget, "word"},
    {"forget-app", "remove all exceptions for an app bundle id and exit", nullptr,
     &Options::forgetApp, "app"},
    {"clear-exceptions", "remove all exceptions and exit", &Options::clearExceptions},
    {"verbose", "enable verbose per-keystroke logging", &Options::verbose},
    {"strict-detection", "judge words by the dictionary rules alone", &Options::strictDetection},
}};

const OptionDef* findOption(std::string_view name) {
  for (const OptionDef& def : kOptionDefs) {
    if (def.name == name) return &def;
  }
  return nullptr;
}

// Matches these spellings exactly: "yes", "tRUE" and an empty text give nullopt, which
// parseOptions turns into an error.
std::optional<bool> parseBool(std::string_view text) {
  for (std::string_view yes : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (text == yes) return true;
  }
  for (std::string_view no : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (text == no) return false;
  }
  return std::nullopt;
}

ParsedOptions invalid(std::string problem) {
  ParsedOptions parsed;
  parsed.status = ParseStatus::invalid;
  parsed.problem = std::move(problem);
  return parsed;
}

}  // namespace

// An empty value, as in -forget=, counts as not given.
bool Options::maintenance() const {
  return listExceptions || !forget.empty() || !forgetApp.empty() || clearExceptions;
}

ParsedOptions parseOptions(std::span<const std::string> arguments) {
  ParsedOptions parsed;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // A lone "-" is an ordinary argument, and so is anything without a dash.
    if (argument.size() < 2 || argument[0] != '-') break;
    std::string_view body = argument.substr(1);
    if (body[0] == '-') {
      body.remove_prefix(1);
      if (body.empty()) break;  // "--" ends the options
    }
    // Catches "---x" and "-=x"; body still holds at least one character here.
    if (body[0] == '-' || body[0] == '=') {
      return invalid(fmt::format("bad flag syntax: {}", argument));
    }

    std::string_view name = body;
    // Stays unset without an equals sign, so that "-forget=" (an empty value) differs from
    // "-forget" (value in the next argument). Only the first equals sign splits: "-forget=a=b"
    // gives "a=b".
    std::optional<std::string_view> value;
    if (const std::size_t equals = body.find('='); equals != std::string_view::npos) {
      name = body.substr(0, equals);
      value = body.substr(equals + 1);
    }

    const OptionDef* def = findOption(name);
    if (def == nullptr) {
      if (name == "h" || name == "help") {
        parsed.status = ParseStatus::help;
        return parsed;
      }
      return invalid(fmt::format("flag provided but not defined: -{}", name));
    }

    // A flag never takes the next argument: "-verbose false" switches verbose on, then parsing
    // stops at "false".
    if (def->flag != nullptr) {
      bool on = true;
      if (value) {
        const std::optional<bool> given = parseBool(*value);
        if (!given) {
          return invalid(fmt::format("invalid boolean value {} for -{}: parse error",
                                     utf8::quote(*value), name));
        }
        on = *given;
      }
      parsed.options.*(def->flag) = on;
      continue;
    }

    if (!value) {
      // The next argument is the value, even when it starts with a dash.
      if (i + 1 >= arguments.size()) {
        return invalid(fmt::format("flag needs an argument: -{}", name));
      }
      // Moving i on keeps the loop from reading the value as an option.
      value = arguments[++i];
    }
    // A repeated option overwrites the earlier value.
    parsed.options.*(def->text) = std::string(*value);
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

}  // namespace tavo::entry
