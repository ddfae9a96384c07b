// Character properties and case mappings of Unicode 15.0, from tables
// generated out of the Unicode Character Database (tools/gen_unicode_tables.py).
// Every function is a pure lookup: no allocation, safe from any thread.
// Values outside 0..0x10FFFF have no properties and map to themselves.
#pragma once

#include <cstddef>

namespace tavo::unicode {

inline constexpr char32_t kReplacementChar = 0xFFFD;
inline constexpr char32_t kMaxCodePoint = 0x10FFFF;

bool isWhiteSpace(char32_t c);    // White_Space property
bool isLetter(char32_t c);        // general category L (Lu, Ll, Lt, Lm, Lo)
bool isDecimalDigit(char32_t c);  // general category Nd
bool isPunct(char32_t c);         // general category P (Pc, Pd, Ps, Pe, Pi, Pf, Po)
bool isGraphic(char32_t c);   // categories L, M, N, P, S, or U+0020: printed as is in quoted text
bool isLatin(char32_t c);     // Script=Latin
bool isCyrillic(char32_t c);  // Script=Cyrillic

char32_t toLowerSimple(char32_t c);  // simple lower-case mapping (UnicodeData field 13)
char32_t foldSimple(char32_t c);     // simple case folding (CaseFolding C + S)

// Full lower-case mapping of one code point (UnicodeData plus the
// unconditional rows of SpecialCasing). Writes 1 to kMaxFullLower code points
// to out and returns how many.
inline constexpr std::size_t kMaxFullLower = 3;
std::size_t toLowerFull(char32_t c, char32_t (&out)[kMaxFullLower]);

}  // namespace tavo::unicode
