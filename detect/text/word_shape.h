// The shape of a typed word as the detection layer's rules read it: letter
// case, digits, mixed scripts, camelCase, and which punctuation may end a
// word. Pure functions of code points, about the letters of the two layouts
// only (Latin A-Z and the Russian alphabet).
#pragma once

#include <string_view>

namespace tavo::detect {
inline namespace text {

inline bool isUpperLatin(char32_t c) {
  return c >= U'A' && c <= U'Z';
}
inline bool isUpperRussian(char32_t c) {
  return (c >= U'А' && c <= U'Я') || c == U'Ё';
}
inline bool isUpper(char32_t c) {
  return isUpperLatin(c) || isUpperRussian(c);
}
inline bool isLower(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'а' && c <= U'я') || c == U'ё';
}

// The capital of a small Russian letter; anything else as it is.
inline char32_t upperRussian(char32_t c) {
  if (c >= U'а' && c <= U'я') return c - 0x20;
  if (c == U'ё') return U'Ё';
  return c;
}
// The small letter of a Russian capital; anything else as it is.
inline char32_t lowerRussian(char32_t c) {
  if (c >= U'А' && c <= U'Я') return c + 0x20;
  if (c == U'Ё') return U'ё';
  return c;
}

bool hasDigit(std::u32string_view codePoints);

// Latin and Russian letters in one word.
bool isMixedScript(std::u32string_view codePoints);

// A capital after a small letter (iPhone, getValue, ЖЖурнал): a name made
// on purpose, never a word typed on the wrong layout.
bool isCamelCase(std::u32string_view codePoints);

// Two or more code points, none of them a small letter, one a capital.
bool isAllCapitals(std::u32string_view codePoints);

// A punctuation character that may end a word without being part of it.
bool isTrailingPunct(char32_t c);

// The character a trailing punctuation key stands for after the word: a
// shifted digit-row key as its Russian-layout symbol, anything else as
// itself.
char32_t trailingSymbol(char32_t c);

// The letters on the keys of QWERTY punctuation: . , ; : ' " [ ] < > { }.
bool isPunctuationLetter(char32_t c);

bool isLatinLetterOrLayoutKey(char32_t c);

}  // namespace text
}  // namespace tavo::detect
