/*
 * Checks how command-line arguments, given without the program name, become options, and which
 * texts the user sees when they do not. Most of it is a table: each row passes through
 * parseOptions, its status is compared first, and then either the error text or the resulting
 * options. The separate tests cover what the table leaves out: whether the options ask for a
 * maintenance command, the strict detection flag, and the usage text. Nothing here touches files
 * or the platform.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.h"

namespace tavo::app {
namespace {

using ::testing::HasSubstr;

// For help only the status counts, so such rows leave the last two fields empty.
struct OptionsCase {
  std::vector<std::string> args;
  ParseStatus status;
  Options expected;     // compared when the status is ok
  std::string problem;  // compared when invalid
};

// Each of these helpers starts from default options and sets only what its row is about, so a row
// also fails when the parser sets some other compared field.
Options listing() {
  Options o;
  o.listExceptions = true;
  return o;
}
// An app alone is written with an empty word: forgetting("", "notepad") expects just forgetApp to
// be set.
Options forgetting(std::string word, std::string app = {}) {
  Options o;
  o.forget = std::move(word);
  o.forgetApp = std::move(app);
  return o;
}
Options verbose(bool on) {
  Options o;
  o.verbose = on;
  return o;
}

class ParseOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

// The status is asserted before anything else, with the parser's error text as the message,
// because the fields compared below have a meaning only for the expected status.
TEST_P(ParseOptionsTest, ParsesAsTheSingleDashStyleDoes) {
  const OptionsCase& c = GetParam();
  const ParsedOptions parsed = parseOptions(c.args);
  ASSERT_EQ(parsed.status, c.status) << parsed.problem;
  if (c.status == ParseStatus::invalid) {
    EXPECT_EQ(parsed.problem, c.problem);
  }
  // What the options hold after help or an error is left open, so they are not compared.
  if (c.status != ParseStatus::ok) return;
  // Compared field by field: a new option needs its own line here or its own test, or a wrong
  // value goes unnoticed. strictDetection is covered by a separate test.
  EXPECT_EQ(parsed.options.listExceptions, c.expected.listExceptions);
  EXPECT_EQ(parsed.options.forget, c.expected.forget);
  EXPECT_EQ(parsed.options.forgetApp, c.expected.forgetApp);
  EXPECT_EQ(parsed.options.clearExceptions, c.expected.clearExceptions);
  EXPECT_EQ(parsed.options.verbose, c.expected.verbose);
}

// One or two dashes are equal, three are an error. The value starts after the first equals sign,
// so -forget=a=b gives "a=b", and of a repeated option the last one counts. Parsing ends at the
// first argument that is no option, at a lone "-" and at "--"; what follows is ignored, which is
// why -verbose after notes.txt stays off. Error texts name the option without its value, as
// "-nope" for -nope=1.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseOptionsTest,
    ::testing::Values(
        OptionsCase{{}, ParseStatus::ok, Options{}, ""},
        OptionsCase{{"-list-exceptions"}, ParseStatus::ok, listing(), ""},
        OptionsCase{{"--list-exceptions"}, ParseStatus::ok, listing(), ""},
        OptionsCase{{"-forget", "ghbdtn"}, ParseStatus::ok, forgetting("ghbdtn"), ""},
        OptionsCase{{"-forget=привет"}, ParseStatus::ok, forgetting("привет"), ""},
        // A text option takes the next argument whatever it looks like.
        OptionsCase{{"-forget", "-verbose"}, ParseStatus::ok, forgetting("-verbose"), ""},
        OptionsCase{{"-forget-app", "notepad"}, ParseStatus::ok, forgetting("", "notepad"), ""},
        OptionsCase{{"-forget=a=b"}, ParseStatus::ok, forgetting("a=b"), ""},
        OptionsCase{{"-forget", "x", "-forget", "y"}, ParseStatus::ok, forgetting("y"), ""},
        OptionsCase{{"-verbose"}, ParseStatus::ok, verbose(true), ""},
        OptionsCase{{"-verbose=false"}, ParseStatus::ok, verbose(false), ""},
        OptionsCase{{"-verbose", "-verbose=0"}, ParseStatus::ok, verbose(false), ""},
        OptionsCase{{"-verbose=T"}, ParseStatus::ok, verbose(true), ""},
        // A flag never takes the next argument: "false" ends the options.
        OptionsCase{{"-verbose", "false", "-list-exceptions"}, ParseStatus::ok, verbose(true), ""},
        OptionsCase{{"notes.txt", "-verbose"}, ParseStatus::ok, Options{}, ""},
        OptionsCase{{"-", "-verbose"}, ParseStatus::ok, Options{}, ""},
        OptionsCase{{"--", "-verbose"}, ParseStatus::ok, Options{}, ""},
        OptionsCase{{"-h"}, ParseStatus::help, Options{}, ""},
        OptionsCase{{"-verbose", "-help"}, ParseStatus::help, Options{}, ""},
        OptionsCase{{"--help=yes"}, ParseStatus::help, Options{}, ""},
        OptionsCase{
            {"-list"}, ParseStatus::invalid, Options{}, "flag provided but not defined: -list"},
        OptionsCase{{"-verbose", "-nope=1"},
                    ParseStatus::invalid,
                    Options{},
                    "flag provided but not defined: -nope"},
        OptionsCase{
            {"-forget"}, ParseStatus::invalid, Options{}, "flag needs an argument: -forget"},
        OptionsCase{{"-verbose=yes"},
                    ParseStatus::invalid,
                    Options{},
                    "invalid boolean value \"yes\" for -verbose: parse error"},
        OptionsCase{{"---verbose"}, ParseStatus::invalid, Options{}, "bad flag syntax: ---verbose"},
        OptionsCase{{"-=x"}, ParseStatus::invalid, Options{}, "bad flag syntax: -=x"}));

// Covers both ways to give an empty value, as a separate argument and after the equals sign. Both
// parse without error and still ask for no command, so the program would start normally.
TEST(OptionsTest, AnEmptyWordOrAppCountsAsNotGiven) {
  const std::vector<std::string> args{"-forget", "", "-forget-app="};
  const ParsedOptions parsed = parseOptions(args);
  ASSERT_EQ(parsed.status, ParseStatus::ok);
  EXPECT_FALSE(parsed.options.maintenance());

  // Each command alone is enough to make it a maintenance run.
  for (const auto& command : std::vector<std::vector<std::string>>{
           {"-list-exceptions"}, {"-forget", "w"}, {"-forget-app", "a"}, {"-clear-exceptions"}}) {
    EXPECT_TRUE(parseOptions(command).options.maintenance()) << command[0];
  }
  // An option that only tunes the program must not turn a normal start into a maintenance run.
  EXPECT_FALSE(parseOptions(std::vector<std::string>{"-verbose"}).options.maintenance());
}

// Off unless given, and able to be switched off with =false like the other flags. It changes how
// the program runs, so it must not count as a maintenance command.
TEST(OptionsTest, StrictDetectionIsFlag) {
  EXPECT_FALSE(parseOptions(std::vector<std::string>{}).options.strictDetection);
  const ParsedOptions strict = parseOptions(std::vector<std::string>{"-strict-detection"});
  ASSERT_EQ(strict.status, ParseStatus::ok);
  EXPECT_TRUE(strict.options.strictDetection);
  EXPECT_FALSE(strict.options.maintenance());
  EXPECT_FALSE(
      parseOptions(std::vector<std::string>{"-strict-detection=false"}).options.strictDetection);
}

TEST(OptionsTest, UsageNamesEveryOptionWithItsHelpText) {
  const std::string usage = usageText();
  EXPECT_THAT(usage, ::testing::StartsWith("Usage of tavo:\n"));
  // The line break in each piece ties it to the end of its line: "-verbose\n" shows a flag that
  // takes no value, "-forget word\n" a text option with the name of its value. Indentation and
  // order are not checked.
  for (const char* line :
       {"-list-exceptions\n", "print learned exceptions and exit\n", "-forget word\n",
        "remove exceptions for a word and exit\n", "-forget-app app\n",
        "remove all exceptions for an app bundle id and exit\n", "-clear-exceptions\n",
        "remove all exceptions and exit\n", "-verbose\n", "enable verbose per-keystroke logging\n",
        "-strict-detection\n", "judge words by the dictionary rules alone\n"}) {
    EXPECT_THAT(usage, HasSubstr(line));
  }
}

}  // namespace
}  // namespace tavo::app
