// The characters typed right around a finished word: the one before its
// first character and the one that ended it, and the one before the first.
// They tell a word of code or a path (buf_len, memcpy(, /usr/share/) from a
// word of prose, and they cost the typing thread nothing to keep.
#pragma once

namespace tavo::detect {

struct WordEdges {
  // 0 when unknown: the typing context began with the word, or what stood
  // before it was erased.
  char32_t before = 0;
  // The character before that one, 0 when unknown.
  char32_t beforeThat = 0;
  // The key that ended the word (a space, Enter as a line feed, or the
  // punctuation kept in the word); 0 when unknown.
  char32_t after = 0;
};

}  // namespace tavo::detect
