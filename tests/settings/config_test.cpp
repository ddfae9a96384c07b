/*
 * Tests the settings record, its YAML form and its file. Config holds the settings and answers
 * whether an application is excluded; configYamlLocked turns the record into text, and
 * applyConfigYaml lays text over a record, keeping the old value of a key it can't use and
 * reporting an error. loadConfig and saveConfig join these to config.yaml in the application data
 * folder or the one TAVO_CONFIG_DIR names. A load can give a usable record and an error together,
 * so the file tests look at the record, the error and the bytes left on disk.
 */
#include "settings/config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "base/native_file.h"
#include "settings/config_yaml.h"
#include "tests/base/config_env.h"
#include "tests/base/file_faults.h"

namespace tavo::settings {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::readBytes;
using testing::writeBytes;

// The exact bytes written for a default Config, four-space indent included. Both the writer and
// the file tests compare with it, so a changed default or layout has to be changed here too.
constexpr std::string_view kDefaultFile =
    "enabled: true\n"
    "primary_language: ru\n"
    "min_word_length: 2\n"
    "excluded_apps:\n"
    "    - idea\n";

TEST(ConfigExclusion, MatchesLowerCasedSubstringsOfTheIdentifier) {
  struct Case {
    std::vector<std::string> apps;
    std::string appId;
    bool excluded;
  };
  // Both sides are lower-cased, and an entry matches anywhere in the identifier: "Code" covers
  // vscode and "code" covers VSCode.
  const Case cases[] = {
      {{"idea"}, "idea64", true},
      {{"idea"}, "idea", true},
      {{"idea"}, "notepad", false},
      {{"Code"}, "code", true},
      {{"Code"}, "vscode", true},
      {{"code"}, "VSCode", true},
      {{"ТЕЛЕГРАМ"}, "телеграм-десктоп", true},
      {{"İ"}, "i̇stanbul", true},  // full lower-case mapping: İ becomes i and a combining dot
      {{" word "}, "swordfish", false},  // blanks stored around an entry take part
      {{" word "}, "a word here", true},
      {{"", "x"}, "anything", false},  // an empty entry matches nothing
      {{}, "idea", false},
      {{"idea"}, "", false},
  };
  for (const Case& c : cases) {
    Config config;
    // Set directly, because addExcludedApp would trim " word " and refuse the empty entry, and the
    // lookup would never meet them.
    config.excludedApps = c.apps;
    EXPECT_EQ(config.isAppExcluded(c.appId), c.excluded) << c.appId;
  }
}

TEST(ConfigExclusion, AddingTrimsAndRefusesWhatIsAlreadyCovered) {
  struct Case {
    std::vector<std::string> before;
    std::string added;
    bool appended;
    std::vector<std::string> after;
  };
  // An identifier is refused when an existing entry already lies inside it: idea covers idea64,
  // but notepad doesn't cover note. What is added loses its outer blanks, U+3000 included, and
  // keeps its letter case. Existing entries are trimmed for the comparison only, so " word " stays
  // as stored yet blocks swordfish, and an entry of blanks blocks nothing.
  const Case cases[] = {
      {{"idea"}, "  Notepad\t", true, {"idea", "Notepad"}},
      {{"idea", "Notepad"}, "notepad", false, {"idea", "Notepad"}},
      {{"idea"}, "idea64", false, {"idea"}},
      {{"notepad"}, "note", true, {"notepad", "note"}},  // only entries inside the new one count
      {{"idea"}, "", false, {"idea"}},
      {{"idea"}, " \t\u3000 ", false, {"idea"}},
      {{" word "}, "swordfish", false, {" word "}},  // entries are trimmed for this test
      {{"  "}, "x", true, {"  ", "x"}},
      {{}, "Блокнот", true, {"Блокнот"}},
  };
  for (const Case& c : cases) {
    Config config;
    config.excludedApps = c.before;
    EXPECT_EQ(config.addExcludedApp(c.added), c.appended) << c.added;
    EXPECT_EQ(config.excludedApps, c.after) << c.added;
  }
}

TEST(ConfigExclusion, LookupsFollowEveryChangeOfTheList) {
  Config config;
  EXPECT_TRUE(config.isAppExcluded("IntelliJ-IDEA"));
  config.excludedApps = {"Telegram"};  // changed without addExcludedApp
  EXPECT_FALSE(config.isAppExcluded("IntelliJ-IDEA"));
  EXPECT_TRUE(config.isAppExcluded("telegram-desktop"));
  // Changes an element in place, so the list keeps its length of one. A lookup that noticed only a
  // new size would still answer for Telegram.
  config.excludedApps[0] = "Word";
  EXPECT_TRUE(config.isAppExcluded("WINWORD"));
  EXPECT_FALSE(config.isAppExcluded("telegram-desktop"));
  ASSERT_TRUE(config.addExcludedApp("Блокнот"));
  EXPECT_TRUE(config.isAppExcluded("блокнот"));
  // The list from YAML replaces the old one rather than adding to it, so блокнот is gone at once.
  ASSERT_FALSE(applyConfigYaml("excluded_apps: [Code]\n", config).failed());
  EXPECT_TRUE(config.isAppExcluded("vscode"));
  EXPECT_FALSE(config.isAppExcluded("блокнот"));
}

// Aliases let a file of a few kilobytes name a list of gigabytes.
TEST(ConfigExclusion, AliasesThatWouldExpandPastTheFileLimitAreRefused) {
  // About 15 KB of text: 2000 aliases, each standing for 1000 letters, would expand to 2,000,000
  // bytes.
  std::string yaml = "enabled: false\nname: &n " + std::string(1000, 'x') + "\nexcluded_apps:\n";
  for (int i = 0; i < 2000; ++i) yaml += "  - *n\n";
  // Makes sure the refusal below comes from the expansion and not from the size of the text
  // itself.
  ASSERT_LT(yaml.size(), kMaxConfigBytes);
  Config config;
  const Error err = applyConfigYaml(yaml, config);
  ASSERT_TRUE(err.failed());
  EXPECT_THAT(err.text(), HasSubstr("excluded_apps"));
  EXPECT_THAT(config.excludedApps, ElementsAre("idea"));
  EXPECT_FALSE(config.enabled);  // the rest of the file still applies

  // A few aliases are fine.
  ASSERT_FALSE(applyConfigYaml("a: &a code\nexcluded_apps: [*a, *a, idea]\n", config).failed());
  EXPECT_THAT(config.excludedApps, ElementsAre("code", "code", "idea"));
}

TEST(ConfigExclusion, ReadersAndWriterCanShareTheRecord) {
  Config config;
  std::thread writer([&] {
    // The closing x keeps the names from covering one another: app1 lies inside app10, which would
    // then be refused, but app1x doesn't lie inside app10x. So every add succeeds, and idea plus
    // 300 names make the 301 checked below.
    for (int i = 0; i < 300; ++i) config.addExcludedApp("app" + std::to_string(i) + "x");
  });
  std::thread reader([&] {
    for (int i = 0; i < 300; ++i) EXPECT_TRUE(config.isAppExcluded("intellij-idea"));
  });
  std::thread saver([&] {
    for (int i = 0; i < 100; ++i) {
      // configYamlLocked leaves locking to its caller, so the saver holds config.mu while the text
      // is built. A shared lock is enough for reading and doesn't shut out other shared holders.
      std::shared_lock lock(config.mu);
      EXPECT_THAT(configYamlLocked(config), HasSubstr("    - idea\n"));
    }
  });
  writer.join();
  reader.join();
  saver.join();
  // Read without config.mu, so it has to come after the joins.
  EXPECT_EQ(config.excludedApps.size(), 301U);
  EXPECT_TRUE(config.isAppExcluded("APP299X"));
}

TEST(ConfigYaml, WritesTheFixedLayout) {
  Config config;
  EXPECT_EQ(configYamlLocked(config), kDefaultFile);

  config.enabled = false;
  config.primaryLanguage = "en";
  config.minWordLength = -3;
  config.excludedApps = {"idea", "Блокнот", "notepad++"};
  // The negative length is written as it stands, and notepad++ gets quotes while Блокнот doesn't:
  // non-ASCII letters alone are no reason to quote.
  EXPECT_EQ(configYamlLocked(config),
            "enabled: false\n"
            "primary_language: en\n"
            "min_word_length: -3\n"
            "excluded_apps:\n"
            "    - idea\n"
            "    - Блокнот\n"
            "    - \"notepad++\"\n");

  config.excludedApps.clear();
  EXPECT_THAT(configYamlLocked(config), ::testing::EndsWith("\nexcluded_apps: []\n"));
}

// Every text the record can hold must come back from the file unchanged.
TEST(ConfigYaml, EveryTextReadsBackIdentically) {
  // Among these are texts that unquoted YAML could read as something else (true, ~, 0x1F, .inf),
  // YAML's own signs, outer blanks, control characters and line breaks, with U+0085, U+2028 and
  // U+2029. The NUL entry gives its length of 8, because a plain literal would end at the NUL.
  const std::string texts[] = {
      "idea",
      "ru",
      "ёлка",
      "my app: v2",
      "key:",
      "a #b",
      "#hash",
      " word ",
      "word ",
      "\tword",
      "",
      "true",
      "False",
      "yes",
      "NO",
      "on",
      "y",
      "null",
      "Null",
      "~",
      "123",
      "-7",
      "0x1F",
      "1e3",
      "1cv8",
      ".inf",
      ".nan",
      "- dash",
      "-",
      "?",
      "[x]",
      "{a: b}",
      "*alias",
      "&anchor",
      "!tag",
      "!!str",
      "%",
      "@at",
      "`tick",
      "'single'",
      "\"double\"",
      "back\\slash",
      "a,b",
      "|",
      ">",
      "tab\tinside",
      "new\nline",
      "cr\rlf",
      "\x7f",
      std::string("nul\0byte", 8),
      "\u0085nel",
      "\u00a0nbsp",
      "\u2028ls",
      "\u2029ps",
      "\ufeffbom",
      "\U0001F600",
      "e\u0301",
      "notepad++",
      "C:\\Program Files\\App.exe",
      "--- ",
      "...",
      "<<",
      "=",
      "a  b",
  };
  for (const std::string& text : texts) {
    Config written;
    written.primaryLanguage = text;
    // The same text is tried as the value of a key and as a list item. The entry after it shows
    // that the text neither ends the list nor runs into the next item.
    written.excludedApps = {text, "after"};
    const std::string yaml = configYamlLocked(written);

    Config read;
    const Error err = applyConfigYaml(yaml, read);
    EXPECT_FALSE(err.failed()) << utf8::quote(text) << ": " << err.text() << "\n" << yaml;
    EXPECT_EQ(read.primaryLanguage, text) << yaml;
    EXPECT_THAT(read.excludedApps, ElementsAre(text, "after")) << yaml;
  }
}

TEST(ConfigYaml, InvalidUtf8IsReadAsReplacementCharacters) {
  Config config;
  // 0xFF can't occur in UTF-8, and 0xC3 opens a two-byte sequence that the closing quote cuts
  // short. Each gives one U+FFFD, the quote still ends the string, and no error is reported.
  EXPECT_FALSE(applyConfigYaml("primary_language: \"a\xff\"\nexcluded_apps: [\"b\xc3\"]\n", config)
                   .failed());
  EXPECT_EQ(config.primaryLanguage, "a\uFFFD");
  EXPECT_THAT(config.excludedApps, ElementsAre("b\uFFFD"));
}

// One YAML text and the whole record expected after it is laid over the defaults (true, ru, 2,
// idea). fails may go with changed fields, because a bad value doesn't stop the other keys.
struct MergeCase {
  std::string name;
  std::string text;
  bool fails;
  bool enabled;
  std::string language;
  std::int64_t minLength;
  std::vector<std::string> apps;
};

class ConfigMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(ConfigMerge, AppliesWhatIsValidAndReportsTheRest) {
  const MergeCase& c = GetParam();
  Config config;
  const Error err = applyConfigYaml(c.text, config);
  EXPECT_EQ(err.failed(), c.fails) << err.text();
  EXPECT_EQ(config.enabled, c.enabled);
  EXPECT_EQ(config.primaryLanguage, c.language);
  EXPECT_EQ(config.minWordLength, c.minLength);
  EXPECT_EQ(config.excludedApps, c.apps);
}

const std::vector<std::string> kIdea = {"idea"};

// What is lost depends on the problem. A value of the wrong type costs only its own key, as in
// WrongLengthOthersApply; one bad item costs the whole list; text that is not YAML costs
// everything, so enabled stays true in NotYamlAppliesNothing. A null keeps a scalar's default but
// empties the list. 010 is 10 and 0x10 is 16, 9223372036854775808 is one more than a signed 64-bit
// integer holds, and of two equal keys the first counts, with an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigMerge,
    ::testing::Values(
        MergeCase{"Empty", "", false, true, "ru", 2, kIdea},
        MergeCase{"OnlyComments", "# nothing here\n\n", false, true, "ru", 2, kIdea},
        MergeCase{"OnlyEnabledFalse", "enabled: false\n", false, false, "ru", 2, kIdea},
        MergeCase{"Everything",
                  "enabled: false\nprimary_language: en\nmin_word_length: 4\n"
                  "excluded_apps:\n    - a\n    - b\n",
                  false,
                  false,
                  "en",
                  4,
                  {"a", "b"}},
        MergeCase{"FlowList", "excluded_apps: [a, 'b c']", false, true, "ru", 2, {"a", "b c"}},
        MergeCase{"EmptyList", "excluded_apps: []\n", false, true, "ru", 2, {}},
        MergeCase{"NullList", "excluded_apps:\n", false, true, "ru", 2, {}},
        MergeCase{"NullItemsSkipped", "excluded_apps: [a, ~, b]", false, true, "ru", 2, {"a", "b"}},
        MergeCase{"NumbersAsAppNames", "excluded_apps: [1c, 8]", false, true, "ru", 2, {"1c", "8"}},
        MergeCase{"NullScalarsKeepDefaults", "enabled:\nprimary_language: ~\nmin_word_length: null",
                  false, true, "ru", 2, kIdea},
        MergeCase{"UnknownAndMiscasedKeysIgnored",
                  "Enabled: false\nverbose: true\nmin_word_length: 3\nnested: {a: [1, 2]}\n", false,
                  true, "ru", 3, kIdea},
        MergeCase{"Yaml11Booleans", "enabled: off\n", false, false, "ru", 2, kIdea},
        MergeCase{"IntegerForms", "min_word_length: 0x10\n", false, true, "ru", 16, kIdea},
        MergeCase{"LeadingZeroIsDecimal", "min_word_length: 010\n", false, true, "ru", 10, kIdea},
        MergeCase{"NegativeLength", "min_word_length: -1\n", false, true, "ru", -1, kIdea},
        MergeCase{"CrLfAndByteOrderMark",
                  "\xEF\xBB\xBF"
                  "enabled: false\r\nmin_word_length: 5\r\n",
                  false, false, "ru", 5, kIdea},
        MergeCase{"WrongLengthOthersApply",
                  "enabled: false\nmin_word_length: abc\nexcluded_apps: [x]\n",
                  true,
                  false,
                  "ru",
                  2,
                  {"x"}},
        MergeCase{"QuotedNumberIsText", "min_word_length: \"5\"\n", true, true, "ru", 2, kIdea},
        MergeCase{"Overflow", "min_word_length: 9223372036854775808\n", true, true, "ru", 2, kIdea},
        MergeCase{"FractionIsNoInteger", "min_word_length: 2.5\n", true, true, "ru", 2, kIdea},
        MergeCase{"WrongEnabled", "enabled: maybe\nprimary_language: en\n", true, true, "en", 2,
                  kIdea},
        MergeCase{"QuotedBooleanIsText", "enabled: 'false'\n", true, true, "ru", 2, kIdea},
        MergeCase{"ListAsScalar", "excluded_apps: idea64\nmin_word_length: 3\n", true, true, "ru",
                  3, kIdea},
        MergeCase{"ListWithAMapping", "excluded_apps: [a, {b: c}]\n", true, true, "ru", 2, kIdea},
        MergeCase{"LanguageAsList", "primary_language: [en]\nenabled: no\n", true, false, "ru", 2,
                  kIdea},
        MergeCase{"DuplicateKey", "min_word_length: 3\nmin_word_length: 4\n", true, true, "ru", 3,
                  kIdea},
        MergeCase{"NotYamlAppliesNothing", "enabled: false\nmin_word_length: [1, 2\n", true, true,
                  "ru", 2, kIdea},
        MergeCase{"TextAfterAQuote", "enabled: false\nprimary_language: \"en\" x\n", true, true,
                  "ru", 2, kIdea},
        MergeCase{"BadIndentation", "enabled: false\n  min_word_length: 3\n bad", true, true, "ru",
                  2, kIdea},
        MergeCase{"TopLevelList", "- enabled\n- false\n", true, true, "ru", 2, kIdea},
        MergeCase{"TopLevelScalar", "just some words", true, true, "ru", 2, kIdea},
        MergeCase{"BinaryGarbage", std::string("\x00\x01\xfe\xff{[", 6), true, true, "ru", 2,
                  kIdea}),
    [](const ::testing::TestParamInfo<MergeCase>& param) { return param.param.name; });

TEST(ConfigYaml, ErrorsNameTheKeyAndTheLine) {
  Config config;
  const Error err = applyConfigYaml("enabled: true\n\nmin_word_length: abc\n", config);
  EXPECT_THAT(err.text(), HasSubstr("line 3"));
  EXPECT_THAT(err.text(), HasSubstr("min_word_length"));
  EXPECT_THAT(err.text(), HasSubstr("\"abc\""));
}

TEST(ConfigYaml, RefusesHostileInputWithoutCrashing) {
  const std::size_t depth = 100'000;
  // The deep nestings would use up the stack of a parser that recurses without a limit. The
  // aliases double at each step: a holds x twice, b 4 times, c 8 times, and the items of that list
  // are lists rather than text. The last input goes past kMaxConfigBytes by its own length.
  const std::string inputs[] = {
      "excluded_apps: " + std::string(depth, '[') + std::string(depth, ']'),
      "excluded_apps: " + std::string(depth, '{'),
      [&] {
        std::string nested = "excluded_apps:\n";
        for (std::size_t i = 0; i < 5'000; ++i) nested += "- ";
        return nested + "x\n";
      }(),
      "a: &a [x, x]\nb: &b [*a, *a]\nc: &c [*b, *b]\nexcluded_apps: *c\n",
      "excluded_apps: [" + std::string(kMaxConfigBytes, 'a') + "]",
  };
  for (const std::string& text : inputs) {
    Config config;
    EXPECT_TRUE(applyConfigYaml(text, config).failed()) << text.substr(0, 40);
    EXPECT_EQ(config.excludedApps, kIdea);
  }
}

class ConfigFileTest : public testing::ConfigEnvTest {
 protected:
  fs::path configFile() const { return appData_ / "Tavo" / "config.yaml"; }
  void writeConfig(std::string_view text) {
    // writeBytes opens a file but makes no folders, so they have to be there first.
    fs::create_directories(appData_ / "Tavo");
    writeBytes(configFile(), text);
  }
};

TEST_F(ConfigFileTest, FirstStartWritesTheDefaults) {
  // Nothing is there yet, which isn't an error: loading returns the defaults and also writes them
  // out. Outside Windows the permissions are compared exactly, so a single bit for the group on
  // the folder or the file would fail the test.
  const Result<std::unique_ptr<Config>> loaded = loadConfig();
  EXPECT_FALSE(loaded.failed());
  ASSERT_NE(loaded.value, nullptr);
  EXPECT_TRUE(loaded.value->enabled);
  EXPECT_EQ(loaded.value->minWordLength, 2);
  EXPECT_EQ(readBytes(configFile()), kDefaultFile);
#ifndef _WIN32
  EXPECT_EQ(testing::permissionBits(appData_ / "Tavo"), fs::perms::owner_all);
  EXPECT_EQ(testing::permissionBits(configFile()), fs::perms::owner_read | fs::perms::owner_write);
#endif
}

TEST_F(ConfigFileTest, AnOverrideFolderComesIntoBeingAtTheFirstWrite) {
  const fs::path dir = tmp_ / "new" / "place";
  testing::ScopedEnv override("TAVO_CONFIG_DIR", fileutil::pathToUtf8(dir));
  const Result<std::unique_ptr<Config>> loaded = loadConfig();
  EXPECT_FALSE(loaded.failed());
  EXPECT_EQ(readBytes(dir / "config.yaml"), kDefaultFile);

  ASSERT_TRUE(loaded.value->addExcludedApp("Telegram"));
  ASSERT_FALSE(saveConfig(*loaded.value).failed());
  EXPECT_THAT(loadConfig().value->excludedApps, ElementsAre("idea", "Telegram"));
  // A save writes config.yaml.tmp on the way to the final name, and nothing of it may be left
  // after success.
  EXPECT_FALSE(fs::exists(dir / "config.yaml.tmp"));
}

TEST_F(ConfigFileTest, ProblemsInTheFileAreReportedAndTheFileIsLeftAlone) {
  const std::string texts[] = {
      "enabled: false\nmin_word_length: abc\n",      // wrong type
      "enabled: false\nexcluded_apps: [unclosed\n",  // not YAML
      "- just\n- a list\n",
  };
  for (const std::string& text : texts) {
    writeConfig(text);
    const Result<std::unique_ptr<Config>> loaded = loadConfig();
    EXPECT_TRUE(loaded.failed()) << text;
    ASSERT_NE(loaded.value, nullptr);
    EXPECT_EQ(loaded.value->minWordLength, 2);
    EXPECT_EQ(readBytes(configFile()), text) << "never rewritten on a parse problem";
  }
}

TEST_F(ConfigFileTest, SavingOverFileWithProblemsKeepsTheUsersTextAside) {
  // The unclosed bracket means the text is not YAML, so code never reaches the record and a plain
  // save would lose the user's line. The old bytes go to config.yaml.bak; the checks build that
  // name with += because / would add a folder level.
  const std::string text = "enabled: true\nexcluded_apps: [code, unclosed\n";
  writeConfig(text);
  const Result<std::unique_ptr<Config>> loaded = loadConfig();
  ASSERT_TRUE(loaded.failed());
  ASSERT_TRUE(loaded.value->addExcludedApp("notepad"));
  ASSERT_FALSE(saveConfig(*loaded.value).failed());
  EXPECT_EQ(readBytes(fs::path(configFile()) += ".bak"), text);
  EXPECT_THAT(loadConfig().value->excludedApps, ElementsAre("idea", "notepad"));

  // The next save replaces a file that loaded cleanly, without a new copy.
  writeBytes(fs::path(configFile()) += ".bak", "older");
  // This is the same record that was loaded with an error. The successful save above has to end
  // its keeping aside, or this one would overwrite "older" with a copy of the current file.
  ASSERT_FALSE(saveConfig(*loaded.value).failed());
  EXPECT_EQ(readBytes(fs::path(configFile()) += ".bak"), "older");
}

TEST_F(ConfigFileTest, AnEmptyFileGivesTheDefaultsAndStaysEmpty) {
  // An existing empty file is valid: unlike an absent one, it is not filled with the defaults.
  writeConfig("");
  const Result<std::unique_ptr<Config>> loaded = loadConfig();
  EXPECT_FALSE(loaded.failed());
  EXPECT_THAT(loaded.value->excludedApps, ElementsAre("idea"));
  EXPECT_EQ(readBytes(configFile()), "");
}

TEST_F(ConfigFileTest, AnOversizedFileIsRefusedWhole) {
  // The surplus is a comment line, so the text would be valid YAML. enabled must still stay true,
  // which shows that the part within the limit isn't applied either.
  writeConfig("enabled: false\n# " + std::string(kMaxConfigBytes, 'x') + "\n");
  const Result<std::unique_ptr<Config>> loaded = loadConfig();
  EXPECT_TRUE(loaded.failed());
  EXPECT_TRUE(loaded.value->enabled);
}

TEST_F(ConfigFileTest, FolderInPlaceOfTheFileGivesTheDefaultsWithoutError) {
  fs::create_directories(configFile());
  const Result<std::unique_ptr<Config>> loaded = loadConfig();
  EXPECT_FALSE(loaded.failed()) << loaded.error.text();
  EXPECT_TRUE(loaded.value->enabled);
  EXPECT_TRUE(fs::is_directory(configFile()));
  // Loading passes over the folder without an error, but saving can't put a file there and has to
  // say so, and the folder must survive the attempt.
  EXPECT_TRUE(saveConfig(*loaded.value).failed());
  EXPECT_TRUE(fs::is_directory(configFile()));
}

// Refusals the system gives a user without the permission (root and
// Windows ignore the permission bits a test could set, so they are
// injected).
#ifdef _WIN32
constexpr fileutil::native::SystemErrorCode kDenied = 5;  // ERROR_ACCESS_DENIED
#else
constexpr fileutil::native::SystemErrorCode kDenied = EACCES;
#endif

TEST_F(ConfigFileTest, AnUnreadableFileGivesTheDefaultsAndIsLeftAlone) {
  writeConfig("enabled: false\n");
  {
    testing::FileFaults faults;
    // The file says enabled: false, so the default true below shows that it was not read. No error
    // is reported, unlike for a file that can be read but not parsed.
    faults.add(fileutil::native::FileOp::open, "config.yaml", kDenied);
    const Result<std::unique_ptr<Config>> loaded = loadConfig();
    EXPECT_FALSE(loaded.failed());
    EXPECT_TRUE(loaded.value->enabled);
    EXPECT_GE(faults.struck(), 1);
    // What the file holds is not in the record: a save keeps it aside.
    EXPECT_TRUE(loaded.value->preserveFileOnSave.load());
  }
  EXPECT_EQ(readBytes(configFile()), "enabled: false\n");
}

TEST_F(ConfigFileTest, SavingFailsWhenTheFolderCannotBeMade) {
  // A regular file where a parent folder is needed, so dir can't be made under it. Loading gives
  // up the first write quietly, while an explicit save reports the failure and names the path.
  writeBytes(tmp_ / "a-file", "x");
  testing::ScopedEnv override("TAVO_CONFIG_DIR", fileutil::pathToUtf8(tmp_ / "a-file" / "dir"));
  const Result<std::unique_ptr<Config>> loaded = loadConfig();
  EXPECT_FALSE(loaded.failed()) << "a failed first write is not a load problem";
  EXPECT_TRUE(loaded.value->enabled);

  const Error err = saveConfig(*loaded.value);
  EXPECT_TRUE(err.failed());
  EXPECT_THAT(err.text(), HasSubstr("a-file"));
  EXPECT_EQ(readBytes(tmp_ / "a-file"), "x");
}

TEST_F(ConfigFileTest, SavingFailsInReadOnlyFolderAndKeepsTheRecord) {
  const fs::path dir = appData_ / "Tavo";
  fs::create_directories(dir);
  // A read-only folder refuses every new file in it.
  testing::FileFaults faults;
  // Strikes only the temporary name. config.yaml must still not appear, so neither the load nor
  // the save may fall back to writing the final name directly.
  faults.add(fileutil::native::FileOp::open, "config.yaml.tmp", kDenied);
  const Result<std::unique_ptr<Config>> loaded = loadConfig();
  EXPECT_FALSE(loaded.failed());
  ASSERT_TRUE(loaded.value->addExcludedApp("notepad"));
  EXPECT_TRUE(saveConfig(*loaded.value).failed());
  EXPECT_THAT(loaded.value->excludedApps, ElementsAre("idea", "notepad"));
  EXPECT_FALSE(fs::exists(configFile()));
}

TEST_F(ConfigFileTest, ReadOnlyFileIsNotReplaced) {
  writeConfig(kDefaultFile);
  fs::permissions(configFile(), fs::perms::owner_read);
  Config config;
  config.enabled = false;
  // On POSIX, renaming a new file over this one needs write permission on the folder, not on the
  // file, so the refusal has to come from looking at the file itself.
  EXPECT_TRUE(saveConfig(config).failed());
  EXPECT_EQ(readBytes(configFile()), kDefaultFile);
}

#ifndef _WIN32
TEST_F(ConfigFileTest, LinkedFileStaysLinked) {
  fs::create_directories(tmp_ / "dotfiles");
  writeBytes(tmp_ / "dotfiles" / "tavo.yaml", kDefaultFile);
  fs::create_directories(appData_ / "Tavo");
  fs::create_symlink(tmp_ / "dotfiles" / "tavo.yaml", configFile());

  Config config;
  config.minWordLength = 5;
  // Renaming a new file onto configFile() would swap the link for a plain file and leave tavo.yaml
  // as it was, so the save has to work on the link's target.
  ASSERT_FALSE(saveConfig(config).failed());
  EXPECT_TRUE(fs::is_symlink(configFile()));
  EXPECT_THAT(readBytes(tmp_ / "dotfiles" / "tavo.yaml"), HasSubstr("min_word_length: 5\n"));
}
#endif

TEST_F(ConfigFileTest, SavedAppsWithAwkwardNamesLoadBackUnchanged) {
  const std::vector<std::string> apps = {"idea", "my app: v2", "#hash", " spaced ", "true", "123"};
  Config config;
  // Set directly, because addExcludedApp would trim " spaced ". "true" and "123" have to come back
  // as text, not as a boolean and a number.
  config.excludedApps = apps;
  ASSERT_FALSE(saveConfig(config).failed());
  const Result<std::unique_ptr<Config>> loaded = loadConfig();
  EXPECT_FALSE(loaded.failed()) << loaded.error.text();
  EXPECT_EQ(loaded.value->excludedApps, apps);
}

TEST_F(ConfigFileTest, AnEmptyListStaysEmptyThroughSaveAndLoad) {
  writeConfig("excluded_apps: []\n");
  const Result<std::unique_ptr<Config>> loaded = loadConfig();
  // An empty list is a choice of its own: the default idea must not come back, neither on loading
  // nor after a save.
  EXPECT_THAT(loaded.value->excludedApps, IsEmpty());
  EXPECT_FALSE(loaded.value->isAppExcluded("idea"));
  ASSERT_FALSE(saveConfig(*loaded.value).failed());
  EXPECT_THAT(loadConfig().value->excludedApps, IsEmpty());
}

}  // namespace
}  // namespace tavo::settings
