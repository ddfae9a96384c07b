// Latin words that the characters typed around them join to code or to a
// path: part of an identifier (buf_len, O_NONBLOCK), a function called or
// a manual page cited (memcpy(dst, open(2)), a long option (--dry-run), a
// component of a path (/usr/share/doc/) or a C header's name
// (<sys/stat.h>). A word of prose, Russian or English, stands next to none
// of those characters, and most of them sit on the same keys in both
// layouts, so a sentence typed on the wrong layout does not produce them
// either: the word was typed on the layout meant, whatever its letters read
// as on the other one.
#pragma once

#include <string_view>

#include "detect/word_edges.h"

namespace tavo::detect {
inline namespace rules {

// Whether the word, written in Latin letters, is joined to code or a path
// by the characters typed around it. afterKeptLatin: the word before was
// Latin and stayed as typed, which a path's earlier components do and a
// Russian sentence typed on QWERTY (whose full stop is the slash) does not.
bool isCodeContext(WordEdges edges, std::u32string_view codePoints, bool afterKeptLatin);

}  // namespace rules
}  // namespace tavo::detect
