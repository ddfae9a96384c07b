// The scripts of typed text and the letter classes the layouts are built
// of: which script a text is written in, whether a character is a letter of
// the English or the Russian keys. Pure functions, safe from any thread.
#pragma once

#include <string_view>

namespace tavo::layout {

enum class Script { unknown, latin, cyrillic };

// "latin", "cyrillic" or "unknown".
std::string_view scriptName(Script script);

// A Russian letter: А to я, Ё or ё. Other Cyrillic letters do not count.
constexpr bool isRussianLetter(char32_t c) {
  return (c >= 0x410 && c <= 0x44F) || c == 0x401 || c == 0x451;
}

// A letter of the Cyrillic block (U+0400 to U+04FF, without the signs and
// combining marks between U+0482 and U+0489): what a Cyrillic layout's
// letter keys type.
constexpr bool isCyrillicLetter(char32_t c) {
  return c >= 0x400 && c <= 0x4FF && !(c >= 0x482 && c <= 0x489);
}

// A letter of the QWERTY keys: A to Z or a to z.
constexpr bool isLatinLetter(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

// ! and ?: they end a word and stay attached to it.
constexpr bool isKeptPunct(char32_t c) {
  return c == U'!' || c == U'?';
}

// Whether the text holds a Russian letter.
bool hasCyrillic(std::string_view text);

// The script of the first Latin or Cyrillic code point; unknown if none.
Script detectScript(std::string_view text);

}  // namespace tavo::layout
