/*
 * Turns the arguments of tavo-fix into a settings record and a list of input files, and supplies
 * the usage text. The scan against the option table runs first and finds where the options end;
 * the loop then copies each option into the record, and the remaining arguments become the files.
 * The record is filled in completely only when the status stays ok.
 */
#include "tools/tavo_fix/fix_options.h"

#include <fmt/format.h>

#include <charconv>
#include <optional>
#include <string_view>

#include "app/command_line.h"
#include "unicode/utf8.h"

namespace tavo::fix {

namespace {

// The flag says whether the option takes a value. A name added here also needs its branch in
// parseFixCommandLine, or it is accepted without effect.
constexpr app::KnownOption kKnownOptions[] = {
    {"custom", true},
    {"explain", false},
    {"min-word-length", true},
    {"strict-detection", false},
};

std::optional<std::int64_t> parseInt(std::string_view text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // The whole text must be a decimal number: "12" gives 12 and "-3" gives -3, while "12x", "+3"
  // and numbers beyond 64 bits give nothing.
  if (error != std::errc() || stop != end || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

ParsedFixCommandLine parseFixCommandLine(std::span<const std::string> arguments) {
  const app::ScannedArguments scanned = app::scanOptions(arguments, kKnownOptions);
  ParsedFixCommandLine parsed;
  parsed.status = scanned.status;
  parsed.problem = scanned.problem;
  if (parsed.status != ParseStatus::ok) return parsed;
  FixCommandLine& line = parsed.commandLine;
  for (const app::GivenOption& given : scanned.given) {
    if (given.name == "explain") {
      line.settings.explain = given.on;
    } else if (given.name == "strict-detection") {
      line.strictDetection = given.on;
    } else if (given.name == "custom") {
      line.customFile = std::string(given.value);
    } else if (given.name == "min-word-length") {
      const std::optional<std::int64_t> length = parseInt(given.value);
      if (!length) {
        parsed.status = ParseStatus::invalid;
        parsed.problem = fmt::format("invalid value {} for flag -{}: parse error",
                                     utf8::quote(given.value), given.name);
        return parsed;
      }
      // Zero and negative numbers pass: they turn the length rule off.
      line.settings.minWordLength = *length;
    }
  }
  // When no argument follows the options the range is empty, and so is the list, which stands for
  // standard input.
  line.files.assign(arguments.begin() + static_cast<std::ptrdiff_t>(scanned.firstOperand),
                    arguments.end());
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
