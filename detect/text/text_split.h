// Splitting a word at its last code point, with the decoding rules of
// unicode/utf8.h (an invalid byte is one code point).
#pragma once

#include <string_view>

#include "unicode/utf8.h"

namespace tavo::detect {
inline namespace text {

// The byte offset at which the last code point of text starts; 0 for an
// empty text.
inline std::size_t lastCodePointOffset(std::string_view text) {
  std::size_t last = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += utf8::decode(text, pos).length) last = pos;
  return last;
}

inline std::string_view withoutLastCodePoint(std::string_view text) {
  return text.substr(0, lastCodePointOffset(text));
}

}  // namespace text
}  // namespace tavo::detect
