// UTF-8 decoding and encoding, and the text-level operations built on the
// Unicode tables. Decoding never fails: every byte that is not part of a
// valid sequence (bad lead or continuation byte, overlong form, surrogate,
// value above U+10FFFF, truncated sequence) decodes as one U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavo::utf8 {

struct Decoded {
  char32_t cp;
  std::size_t length;  // bytes consumed, 1 to 4; 0 only at the end of the input
};

namespace detail {
// decode for the forms that its inline part leaves.
Decoded decodeOther(std::string_view s, std::size_t pos);
}  // namespace detail

// A byte that continues a multi-byte sequence (10xxxxxx) rather than
// starting a code point.
constexpr bool isContinuationByte(unsigned char byte) {
  return (byte & 0xC0U) == 0x80U;
}

// Decodes the code point starting at byte offset pos (pos < s.size()).
// ASCII and the two-byte forms (Cyrillic), most of what is typed, are
// decoded inline, since every word is decoded several times.
inline Decoded decode(std::string_view s, std::size_t pos) {
  if (pos < s.size()) {
    const auto lead = static_cast<unsigned char>(s[pos]);
    if (lead < 0x80) return {lead, 1};
    if (lead >= 0xC2 && lead < 0xE0 && pos + 1 < s.size()) {
      const auto second = static_cast<unsigned char>(s[pos + 1]);
      if (isContinuationByte(second)) return {(lead & 0x1Fu) << 6 | (second & 0x3Fu), 2};
    }
  }
  return detail::decodeOther(s, pos);
}

// Appends the UTF-8 form of cp; surrogates and values above U+10FFFF are
// written as U+FFFD.
void append(std::string& out, char32_t cp);
// Writes the same form to buf, which has room for four bytes; answers its
// length.
std::size_t encodeTo(char* buf, char32_t cp);
std::string encode(char32_t cp);

// Calls f(code point) for each code point of s, in order.
template <typename F>
void forEachCodePoint(std::string_view s, F&& f) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    const Decoded d = decode(s, pos);
    f(d.cp);
    pos += d.length;
  }
}

std::size_t countCodePoints(std::string_view s);
std::u32string toCodePoints(std::string_view s);
std::string fromCodePoints(std::u32string_view cps);

// Text with every code point replaced by its full lower-case mapping.
std::string toLower(std::string_view s);
// Text with every code point replaced by its simple lower-case mapping.
std::string toLowerSimple(std::string_view s);
// Text with every code point replaced by its simple case folding.
std::string fold(std::string_view s);
// Case-insensitive equality under simple case folding.
bool equalFold(std::string_view a, std::string_view b);

// Surrounding white space (White_Space property) removed.
std::string_view trimSpace(std::string_view s);

// The text in double quotes with escapes, for log lines: \" \\ \a \b \f \n
// \r \t \v, other non-graphic code points as \xHH (below 0x80), \uHHHH or
// \UHHHHHHHH, and bytes of invalid sequences as \xHH.
std::string quote(std::string_view s);

// UTF-16 for the Win32 boundary. Unpaired surrogates become U+FFFD.
std::u16string toUtf16(std::string_view s);
std::string fromUtf16(std::u16string_view s);

}  // namespace tavo::utf8
