/*
 * Splits the front of an argument list into options, checked against a table the caller supplies.
 * One pass from left to right looks up each name, takes its value from the same or the next
 * argument, and ends at the first operand, help request or error. An error returns a fresh result
 * without the options read so far. Names and values are views, so the texts behind them must
 * outlive the result.
 */
#include "app/command_line.h"

#include <fmt/format.h>

#include <optional>

#include "unicode/utf8.h"

namespace tavo::app {

namespace {

std::optional<bool> parseBool(std::string_view text) {
  for (std::string_view yes : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (text == yes) return true;
  }
  for (std::string_view no : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (text == no) return false;
  }
  return std::nullopt;
}

const KnownOption* findKnown(std::span<const KnownOption> known, std::string_view name) {
  for (const KnownOption& option : known) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

ScannedArguments invalid(std::string problem) {
  ScannedArguments scanned;
  scanned.status = ScanStatus::invalid;
  scanned.problem = std::move(problem);
  return scanned;
}

}  // namespace

ScannedArguments scanOptions(std::span<const std::string> arguments,
                             std::span<const KnownOption> known) {
  ScannedArguments scanned;
  std::size_t i = 0;
  for (; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // An empty argument or a lone "-" is an operand; the length check also keeps body[0] in range
    // just below.
    if (argument.size() < 2 || argument[0] != '-') break;
    std::string_view body = argument.substr(1);
    if (body[0] == '-') {
      body.remove_prefix(1);
      if (body.empty()) {
        // Steps past "--" so that firstOperand names what follows it: 2 for -verbose -- x.
        ++i;
        break;
      }
    }
    if (body[0] == '-' || body[0] == '=') {
      return invalid(fmt::format("bad flag syntax: {}", argument));
    }

    std::string_view name = body;
    std::optional<std::string_view> value;
    // Only the first equals sign splits: -forget=a=b gives the value a=b. With -forget= the value
    // is empty but present, so the next argument is not taken.
    if (const std::size_t equals = body.find('='); equals != std::string_view::npos) {
      name = body.substr(0, equals);
      value = body.substr(equals + 1);
    }

    const KnownOption* option = findKnown(known, name);
    if (option == nullptr) {
      // Reached only when the table has no option of that name, so a known h or help would win.
      if (name == "h" || name == "help") {
        scanned.status = ScanStatus::help;
        return scanned;
      }
      return invalid(fmt::format("flag provided but not defined: -{}", name));
    }

    if (!option->takesValue) {
      bool on = true;
      if (value) {
        const std::optional<bool> given = parseBool(*value);
        if (!given) {
          return invalid(fmt::format("invalid boolean value {} for -{}: parse error",
                                     utf8::quote(*value), name));
        }
        on = *given;
      }
      scanned.given.push_back({option->name, {}, on});
      continue;
    }

    if (!value) {
      if (i + 1 >= arguments.size()) {
        return invalid(fmt::format("flag needs an argument: -{}", name));
      }
      value = arguments[++i];
    }
    scanned.given.push_back({option->name, *value, true});
  }
  scanned.firstOperand = i;
  return scanned;
}

}  // namespace tavo::app
