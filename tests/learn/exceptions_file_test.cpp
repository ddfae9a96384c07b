/*
 * Pins down the JSON format of the learned exceptions, in writing and in reading. The writer is
 * held to exact text, byte for byte, while the reader is held to a mix of tolerance and
 * strictness: unknown keys, nulls and odd letter case are accepted, but a wrong type in a field it
 * uses fails the whole parse. A round trip ties the two together. The helpers at and parseOk
 * report a failure and still return a value, so a test goes on after them.
 */
#include "learn/exceptions_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavo {
inline namespace learn {

namespace {

// EXPECT_TRUE does not stop the test, so value_or supplies an empty time instead of reading a
// missing one.
TimeWithOffset at(std::string_view text) {
  auto parsed = parseRfc3339(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed.value_or(TimeWithOffset{});
}

TEST(ExceptionsFileRender, WritesTheExactLayout) {
  ExceptionsFile file;
  file.updated = at("2025-03-14T09:26:53.5897932Z");
  file.entries = {
      {"notepad", "Привет", at("2025-03-14T09:26:53Z"), 1},
      {"*", "a<b>&c\"d\\e\n\t\x01\u2028", at("2024-12-31T23:59:59.1+03:00"), 42},
  };
  EXPECT_EQ(renderExceptionsFile(file), R"json({
  "version": 1,
  "updated": "2025-03-14T09:26:53.5897932Z",
  "entries": [
    {
      "app": "notepad",
      "word": "Привет",
      "added": "2025-03-14T09:26:53Z",
      "hit_count": 1
    },
    {
      "app": "*",
      "word": "a\u003cb\u003e\u0026c\"d\\e\n\t\u0001\u2028",
      "added": "2024-12-31T23:59:59.1+03:00",
      "hit_count": 42
    }
  ]
})json");
}

// An empty list is written as [] on the same line, not as null and not spread over two lines.
TEST(ExceptionsFileRender, WritesAnEmptyListAsAnEmptyArray) {
  ExceptionsFile file;
  file.updated = at("2025-03-14T09:26:53Z");
  EXPECT_EQ(renderExceptionsFile(file), R"json({
  "version": 1,
  "updated": "2025-03-14T09:26:53Z",
  "entries": []
})json");
}

struct EscapeCase {
  std::string in;
  std::string out;  // without the quotes
};

class JsonStringEscapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(JsonStringEscapes, Text) {
  std::string out;
  appendJsonString(out, GetParam().in);
  // appendJsonString adds the surrounding quotes itself, so the cases leave them out.
  EXPECT_EQ(out, "\"" + GetParam().out + "\"");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonStringEscapes,
    ::testing::Values(
        EscapeCase{"plain word", "plain word"}, EscapeCase{"ЁжиК ёлка", "ЁжиК ёлка"},
        EscapeCase{"<script>&amp;", R"(\u003cscript\u003e\u0026amp;)"},
        EscapeCase{"\"q\" \\", R"(\"q\" \\)"}, EscapeCase{"\n\r\t", R"(\n\r\t)"},
        EscapeCase{std::string("\0\b\f\x1f", 4), R"(\u0000\u0008\u000c\u001f)"},
        EscapeCase{"\x7f", "\x7f"}, EscapeCase{"a\u2028b\u2029c", R"(a\u2028b\u2029c)"},
        // Every byte outside valid UTF-8 becomes one U+FFFD.
        EscapeCase{"\xff", R"(\ufffd)"}, EscapeCase{"a\xe0\xa0z", R"(a\ufffd\ufffdz)"},
        EscapeCase{"\xed\xa0\x80", R"(\ufffd\ufffd\ufffd)"},
        EscapeCase{"\xc0\xaf", R"(\ufffd\ufffd)"},
        // Valid U+FFFD and four-byte characters stay as they are.
        EscapeCase{"\xef\xbf\xbd", "\xef\xbf\xbd"}, EscapeCase{"\U0001F600", "\U0001F600"}));

// The check is non-fatal and prints the text with the parser's error. A failed parse still returns
// its value, so tests that index into the list check its size first where they can.
std::vector<LearnedException> parseOk(std::string_view text) {
  auto parsed = parseExceptionsFile(text);
  EXPECT_FALSE(parsed.failed()) << text << "\n" << parsed.error.text();
  return parsed.value;
}

TEST(ExceptionsFileParse, ReadsWhatRenderWrote) {
  ExceptionsFile file;
  file.updated = at("2025-03-14T09:26:53Z");
  // Values at the edges: a negative count, the largest 64-bit count and an empty time must all
  // survive being written and read back.
  file.entries = {
      {"notepad", "Привет", at("2025-03-14T09:26:53.5Z"), 1},
      {"*", "a<b>&\"\\\n\x01\u2028", at("2024-12-31T23:59:59.1-07:00"), -3},
      {"code", "x", TimeWithOffset{}, 9223372036854775807},
  };
  EXPECT_EQ(parseOk(renderExceptionsFile(file)), file.entries);
}

TEST(ExceptionsFileParse, MatchesKeysWithoutLetterCaseAndLetTheLastRepeatWin) {
  // WORD and word are the same field, so second replaces first.
  const auto entries = parseOk(
      R"({"ENTRIES": [{"App": "notepad", "WORD": "first", "word": "second", "Added":
          "2025-03-14T12:00:00+03:00", "HIT_COUNT": 7, "hit_count": null}]})");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].appId, "notepad");
  EXPECT_EQ(entries[0].word, "second");
  EXPECT_EQ(entries[0].added, at("2025-03-14T12:00:00+03:00"));
  EXPECT_EQ(entries[0].hitCount, 7);  // null leaves the field as it was
}

// A null entry is not dropped: it keeps its place as an empty entry, so three elements give three
// entries.
TEST(ExceptionsFileParse, LeavesMissingFieldsEmptyAndKeepsNullEntries) {
  const auto entries = parseOk(R"({"entries": [{"word": "w"}, null, {}]})");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], (LearnedException{"", "w", TimeWithOffset{}, 0}));
  EXPECT_EQ(entries[1], LearnedException{});
  EXPECT_EQ(entries[2], LearnedException{});
}

// version and updated may have the wrong type, because their values are not used. The entries key
// inside other must not be picked up; it counts at the top level alone.
TEST(ExceptionsFileParse, SkipsUnknownKeysAndIgnoresVersionAndUpdated) {
  const auto entries = parseOk(
      R"({"version": "two", "updated": [1, 2], "other": {"entries": [{"word": "hidden"}]},
          "entries": [{"word": "w", "note": {"a": [[], {}, null]}, "app": "x"}], "more": 1.5})");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].word, "w");
  EXPECT_EQ(entries[0].appId, "x");
}

// Repeated lists add up, unlike a repeated field within an entry, where the last one wins. The
// null between them does not clear what was read before.
TEST(ExceptionsFileParse, KeepsTheEntriesOfEveryRepeatedEntriesKey) {
  const auto entries =
      parseOk(R"({"entries": [{"word": "a"}], "Entries": null, "entries": [{"word": "b"}]})");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].word, "a");
  EXPECT_EQ(entries[1].word, "b");
}

TEST(ExceptionsFileParse, ReadsInvalidUtf8AsReplacementCharactersAndSkipsByteOrderMark) {
  // "Привет" saved in the Windows Cyrillic code page.
  const auto legacy = parseOk("{\"entries\": [{\"word\": \"\xcf\xf0\xe8\xe2\xe5\xf2\"}]}");
  ASSERT_EQ(legacy.size(), 1u);
  EXPECT_EQ(legacy[0].word, "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD");

  // The three bytes EF BB BF before the brace are the byte order mark.
  const auto withBom = parseOk("\xef\xbb\xbf{\"entries\": [{\"word\": \"w\"}]}");
  ASSERT_EQ(withBom.size(), 1u);
}

TEST(ExceptionsFileParse, SurvivesDeepNestingInIgnoredValues) {
  // 200,000 nested arrays under an unknown key: a reader that called itself once per level could
  // run out of stack while skipping them.
  const std::string deep = "{\"x\": " + std::string(200000, '[') + std::string(200000, ']') +
                           ", \"entries\": [{\"word\": \"w\"}]}";
  EXPECT_EQ(parseOk(deep).size(), 1u);
}

// The lowest value has a magnitude one above INT64_MAX, so the digits cannot be read as a positive
// number first and negated afterwards.
TEST(ExceptionsFileParse, ReadsTheLimitsOfHitCount) {
  EXPECT_EQ(parseOk(R"({"entries": [{"hit_count": -9223372036854775808}]})")[0].hitCount,
            INT64_MIN);
  EXPECT_EQ(parseOk(R"({"entries": [{"hit_count": 9223372036854775807}]})")[0].hitCount, INT64_MAX);
  EXPECT_EQ(parseOk(R"({"entries": [{"hit_count": -0}]})")[0].hitCount, 0);
}

// The name becomes part of the test's name, so it has to be unique and made of letters, digits or
// underscores.
struct RejectCase {
  const char* name;
  std::string text;
};

class ExceptionsFileRejects : public ::testing::TestWithParam<RejectCase> {};

TEST_P(ExceptionsFileRejects, Text) {
  const auto parsed = parseExceptionsFile(GetParam().text);
  EXPECT_TRUE(parsed.failed());
  // A failure must also come with a message, not just a flag.
  EXPECT_FALSE(parsed.error.text().empty());
}

// One bad field rejects the whole text instead of skipping its entry. A count has to be written as
// a plain integer: 1e2 is refused although it equals 100, and 9223372036854775808 is one past the
// limit. A time needs its zone, and a raw tab inside a string is not accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExceptionsFileRejects,
    ::testing::Values(
        RejectCase{"SingleLineBreak", "\n"}, RejectCase{"Blanks", "   "},
        RejectCase{"NotJson", "hello"}, RejectCase{"Truncated", R"({"entries": [{"word": "w")"},
        RejectCase{"TrailingText", "{} x"}, RejectCase{"TwoValues", "{}{}"},
        RejectCase{"TopLevelArray", "[]"}, RejectCase{"TopLevelString", R"("text")"},
        RejectCase{"TopLevelNumber", "1"}, RejectCase{"EntriesObject", R"({"entries": {}})"},
        RejectCase{"EntriesString", R"({"entries": "x"})"},
        RejectCase{"EntryNumber", R"({"entries": [1]})"},
        RejectCase{"EntryArray", R"({"entries": [[]]})"},
        RejectCase{"WordNumber", R"({"entries": [{"word": 5}]})"},
        RejectCase{"WordObject", R"({"entries": [{"word": {}}]})"},
        RejectCase{"AppArray", R"({"entries": [{"word": "w", "app": []}]})"},
        RejectCase{"AppBoolean", R"({"entries": [{"word": "w", "app": true}]})"},
        RejectCase{"HitCountString", R"({"entries": [{"word": "w", "hit_count": "3"}]})"},
        RejectCase{"HitCountFraction", R"({"entries": [{"word": "w", "hit_count": 1.5}]})"},
        RejectCase{"HitCountExponent", R"({"entries": [{"word": "w", "hit_count": 1e2}]})"},
        RejectCase{"HitCountPastInt64",
                   R"({"entries": [{"word": "w", "hit_count": 9223372036854775808}]})"},
        RejectCase{"AddedNumber", R"({"entries": [{"word": "w", "added": 1741944413}]})"},
        RejectCase{"AddedNotATime", R"({"entries": [{"word": "w", "added": "yesterday"}]})"},
        RejectCase{"AddedWithoutZone",
                   R"({"entries": [{"word": "w", "added": "2025-03-14T09:26:53"}]})"},
        RejectCase{"ControlCharacterInString", "{\"entries\": [{\"word\": \"a\tb\"}]}"},
        RejectCase{"TrailingComma", R"({"entries": [{"word": "w"},]})"}),
    [](const auto& test) { return std::string(test.param.name); });

// A top-level null counts as an empty file, with or without blanks around it, although blanks
// alone are rejected above.
TEST(ExceptionsFileParse, AcceptsNullAndEmptyObjectsAsNoEntries) {
  EXPECT_TRUE(parseOk("null").empty());
  EXPECT_TRUE(parseOk(" null \n").empty());
  EXPECT_TRUE(parseOk("{}").empty());
  EXPECT_TRUE(parseOk(R"({"entries": null})").empty());
  EXPECT_TRUE(parseOk(R"({"entries": []})").empty());
}

}  // namespace
}  // namespace learn
}  // namespace tavo
