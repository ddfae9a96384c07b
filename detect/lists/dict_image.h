// The compiled form of a word list: its words with their ranks and the
// Snowball stems of its words, as two WordTables behind a small header. The
// lists built into the program are compiled at build time by
// tools/gen_dict_image.py into exactly the bytes buildDictImage makes, and
// read in place; a list given as text is compiled into the same form.
//
// Layout: the magic "TAVOWL03", u32 length of the longest word and u32 of
// the longest stem (in code points, little-endian), the word table (the
// value of a word is its rank), the stem table (values 0) and the prefix
// filter (a KeyFilter).
//
// The prefix filter holds, for a Russian list, every prefix of at least
// kMinFilteredPrefixCodePoints code points of every word, as listed and
// with ё written as е (the stems are prefixes of the latter); it is empty
// for other languages.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "detect/lists/word_table.h"

namespace tavo::detect {
inline namespace lists {

inline constexpr std::size_t kMinFilteredPrefixCodePoints = 3;

struct DictImage {
  WordTable words;
  WordTable stems;
  KeyFilter prefixes;
  std::size_t longestWord = 0;  // in code points
  std::size_t longestStem = 0;
};

// Compiles a list's text: each line trimmed of white space and lower-cased;
// empty lines, lines starting with # and lines with a code point outside
// the language's script (matchesDictScript) are skipped. A word's rank is
// the 1-based count of accepted lines up to its first occurrence. A read
// error (a line over 64 KiB, a text of 2 GiB or more, words or stems beyond
// WordTableBuilder::kMaxKeyBytes) comes with the image of the words read
// before it; name appears in the error.
Result<std::string> buildDictImage(std::string_view lang, std::string_view text,
                                   std::string_view name);

// The image at bytes (which must outlive it); nullopt when the bytes are
// not an image.
std::optional<DictImage> viewDictImage(std::string_view bytes);

// Whether every code point of word may appear in a list of lang: for "en" a
// Latin letter, hyphen or apostrophe; for "ru" a Cyrillic letter or hyphen;
// for any other language everything.
bool matchesDictScript(std::string_view word, std::string_view lang);

}  // namespace lists
}  // namespace tavo::detect
