#include "tools/tavo_fix/fix_options.h"

#include <fmt/format.h>

#include <charconv>
#include <optional>
#include <string_view>

#include "unicode/utf8.h"

namespace tavo::fix {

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

std::optional<std::int64_t> parseInt(std::string_view text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || text.empty()) return std::nullopt;
  return value;
}

ParsedFixCommandLine invalid(std::string problem) {
  ParsedFixCommandLine parsed;
  parsed.status = ParseStatus::invalid;
  parsed.problem = std::move(problem);
  return parsed;
}

}  // namespace

ParsedFixCommandLine parseFixCommandLine(std::span<const std::string> arguments) {
  ParsedFixCommandLine parsed;
  FixCommandLine& line = parsed.commandLine;
  std::size_t i = 0;
  for (; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // A lone "-" (standard input) and anything without a dash is a file.
    if (argument.size() < 2 || argument[0] != '-') break;
    std::string_view body = argument.substr(1);
    if (body[0] == '-') {
      body.remove_prefix(1);
      if (body.empty()) {  // "--" ends the options
        ++i;
        break;
      }
    }
    if (body[0] == '-' || body[0] == '=') {
      return invalid(fmt::format("bad flag syntax: {}", argument));
    }

    std::string_view name = body;
    std::optional<std::string_view> value;
    if (const std::size_t equals = body.find('='); equals != std::string_view::npos) {
      name = body.substr(0, equals);
      value = body.substr(equals + 1);
    }

    if (name == "h" || name == "help") {
      parsed.status = ParseStatus::help;
      return parsed;
    }
    if (name == "explain" || name == "strict-detection") {
      bool on = true;
      if (value) {
        const std::optional<bool> given = parseBool(*value);
        if (!given) {
          return invalid(fmt::format("invalid boolean value {} for -{}: parse error",
                                     utf8::quote(*value), name));
        }
        on = *given;
      }
      (name == "explain" ? line.settings.explain : line.strictDetection) = on;
      continue;
    }
    if (name != "custom" && name != "min-word-length") {
      return invalid(fmt::format("flag provided but not defined: -{}", name));
    }
    if (!value) {
      // The next argument is the value, even when it starts with a dash.
      if (i + 1 >= arguments.size())
        return invalid(fmt::format("flag needs an argument: -{}", name));
      value = arguments[++i];
    }
    if (name == "custom") {
      line.customFile = std::string(*value);
      continue;
    }
    const std::optional<std::int64_t> length = parseInt(*value);
    if (!length) {
      return invalid(
          fmt::format("invalid value {} for flag -{}: parse error", utf8::quote(*value), name));
    }
    line.settings.minWordLength = *length;
  }
  line.files.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
  return parsed;
}

std::string fixUsageText() {
  return "Usage of tavo-fix: tavo-fix [options] [file ...]\n"
         "Writes the text of the files (or of standard input, also named -) to standard\n"
         "output as it would appear had it been typed with Tavo running.\n"
         "  -custom file\n"
         "    \ta custom dictionary, one word per line\n"
         "  -explain\n"
         "    \tinstead of the text, one line per finished word: the word, a tab, then\n"
         "    \t\"fix\" and the replacement, \"keep\", or \"skip\" and the reason\n"
         "  -min-word-length n\n"
         "    \tshorter words are left alone; 0 turns the rule off (default 2)\n"
         "  -strict-detection\n"
         "    \tjudge words by the dictionary rules alone\n";
}

}  // namespace tavo::fix
