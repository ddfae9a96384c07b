// The fixed relation between the English QWERTY and the Russian ЙЦУКЕН
// layouts, the two script classes, and the conversions built on them.
// Everything here is immutable data and pure functions, safe from any thread.
// Every conversion maps code point to code point, so a converted text has as
// many code points as its input.
#pragma once

#include <string>
#include <string_view>

namespace tavo::keymap {

enum class Script { unknown, latin, cyrillic };

// "latin", "cyrillic" or "unknown".
std::string_view scriptName(Script script);

// Per code point: the Russian letter on the key of a QWERTY character, and
// back. 0 when the code point has no entry.
char32_t latinToCyrillic(char32_t c);
char32_t cyrillicToLatin(char32_t c);

// The Russian one-letter word typed with a lower-case QWERTY letter
// (f → а, d → в, ...); 0 when there is none. Looked up exactly as typed.
char32_t oneLetterWord(char32_t typed);

// The Russian-layout symbol on the key of a shifted QWERTY digit-row symbol
// (@ → ", # → №, ...); 0 when the character is not one of those keys.
char32_t shiftedDigitSymbol(char32_t typed);
inline bool isShiftedDigitKey(char32_t c) {
  return shiftedDigitSymbol(c) != 0;
}

// The QWERTY punctuation keys that carry a Russian letter: , . ; ' [ ] ` backslash.
bool isLayoutPunctKey(char32_t c);

// ! and ?: they end a word and stay attached to it.
inline bool isKeptPunct(char32_t c) {
  return c == U'!' || c == U'?';
}

// The characters that end a word and stay in it: ! and ?, and / (the
// Russian full stop on the US layout), which only the default detection's
// word buffer keeps.
inline bool endsWordAttached(char32_t c) {
  return isKeptPunct(c) || c == U'/';
}

// A Russian letter: А to я, Ё or ё. Other Cyrillic letters do not count.
inline bool isRussianLetter(char32_t c) {
  return (c >= 0x410 && c <= 0x44F) || c == 0x401 || c == 0x451;
}

// A letter of the QWERTY keys: A to Z or a to z.
inline bool isLatinLetter(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

// " : < > { } ~: the keys that type a capital Russian letter on the Russian
// layout (Э Ж Б Ю Х Ъ Ё) and a punctuation mark on QWERTY.
inline bool isShiftedLetterKey(char32_t c) {
  return c < 0x80 && !isLatinLetter(c) && !isLayoutPunctKey(c) &&
         isRussianLetter(latinToCyrillic(c));
}

bool hasCyrillic(std::string_view text);

// The script of the first Latin or Cyrillic code point; unknown if none.
Script detectScript(std::string_view text);

std::string qwertyToRussian(std::string_view text);
std::string russianToQwerty(std::string_view text);

// The same conversions written over out, whose capacity is kept: a caller
// that converts word after word into one buffer stops allocating once the
// buffer has grown to its longest word.
void assignQwertyToRussian(std::string& out, std::string_view text);
void assignRussianToQwerty(std::string& out, std::string_view text);
void assignConvertScript(std::string& out, Script from, std::string_view text);

// Away from a known script: latin goes through the QWERTY-to-Russian table,
// any other script through the Russian-to-QWERTY table.
std::string convertScript(Script from, std::string_view text);

// In the direction the text's own letters call for: through the
// Russian-to-QWERTY table when it holds a Russian letter, else the other way.
std::string convertByScript(std::string_view text);

}  // namespace tavo::keymap
