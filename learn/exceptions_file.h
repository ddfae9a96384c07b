// exceptions.json: the record of one learned exception and the exact layout
// the file is written in and read from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "learn/rfc3339.h"

namespace tavo {

inline namespace learn {

// One learned (application, word) pair; appId "*" covers every application.
struct LearnedException {
  std::string appId;
  std::string word;  // as typed when learned, letter case kept
  TimeWithOffset added;
  std::int64_t hitCount = 0;

  friend bool operator==(const LearnedException&, const LearnedException&) = default;
};

struct ExceptionsFile {
  std::int64_t version = 1;
  TimeWithOffset updated;
  std::vector<LearnedException> entries;
};

// The file text: keys in the order version, updated, entries and app, word,
// added, hit_count; two blanks of indentation per level; no line break after
// the final brace.
std::string renderExceptionsFile(const ExceptionsFile& file);

// Appends s as a JSON string literal the way exceptions.json writes strings:
// UTF-8 as it is, \u003c \u003e \u0026 \u2028 \u2029 for < > & and the two
// separators, \" \\ \n \r \t, \u00XX for other control characters, and
// \ufffd for every byte that is not part of valid UTF-8.
void appendJsonString(std::string& out, std::string_view s);

// The entries of a file's text, as they stand in it (nothing dropped or
// filled in). The error says why the text is not a valid exceptions file,
// never quoting the text (it holds typed words and goes to the log):
// it is not JSON, or a value has the wrong type (the top level must be an
// object or null, "entries" an array or null, each entry an object or null,
// "app" and "word" strings, "added" an RFC 3339 string, "hit_count" a
// 64-bit integer; null leaves a field as it was). Keys are matched without
// regard to letter case, the last of repeated keys wins, unknown keys and
// the values of "version" and "updated" are ignored, and the entries of a
// repeated "entries" key are all kept. Bytes that are not valid UTF-8 read
// as U+FFFD; a leading byte-order mark is skipped.
Result<std::vector<LearnedException>> parseExceptionsFile(std::string_view text);

// Renders the file and replaces path with it through path + ".tmp" and a
// rename; on failure the previous file stays as it was.
Error writeAtomic(const std::filesystem::path& path, const ExceptionsFile& file);

}  // namespace learn
}  // namespace tavo
