#include "detect/lower_case.h"

#include "unicode/unicode.h"
#include "unicode/utf8.h"

namespace tavo::detect {

namespace {

// The lead bytes of U+0400..U+043F and U+0440..U+047F, the Cyrillic letters
// that typing produces.
constexpr unsigned char kCyrillicLeadLow = 0xd0;
constexpr unsigned char kCyrillicLeadHigh = 0xd1;

bool isContinuation(unsigned char byte) {
  return (byte & 0xc0) == 0x80;
}

// Lower-cases the two-byte Cyrillic letter lead, trail (U+0400..U+045F) in
// place on its bytes; answers false for a sequence it leaves to the decoder.
bool lowerCyrillic(unsigned char& lead, unsigned char& trail) {
  if (!isContinuation(trail)) return false;
  if (lead == kCyrillicLeadLow) {
    if (trail < 0x90) {
      // Ѐ..Џ (U+0400..U+040F) to ѐ..џ (U+0450..U+045F).
      lead = kCyrillicLeadHigh;
      trail += 0x10;
    } else if (trail < 0xa0) {
      // А..П to а..п.
      trail += 0x20;
    } else if (trail < 0xb0) {
      // Р..Я (U+0420..U+042F) to р..я (U+0440..U+044F).
      lead = kCyrillicLeadHigh;
      trail -= 0x20;
    }
  } else if (trail >= 0xa0) {
    // U+0460 and up pair capitals with small letters one by one.
    return false;
  }
  return true;
}

// The bytes of text's longest start that lower-casing leaves as it is:
// small ASCII letters and the rest of ASCII but capitals, and the small
// Cyrillic letters а..я, ѐ..џ. Most lookups are of such words, which are
// then copied in one go.
std::size_t lowerCaseStart(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      if (byte >= 'A' && byte <= 'Z') break;
      ++pos;
      continue;
    }
    if (pos + 1 == text.size()) break;
    const auto trail = static_cast<unsigned char>(text[pos + 1]);
    const bool small = byte == kCyrillicLeadLow
                           ? trail >= 0xb0 && trail <= 0xbf
                           : byte == kCyrillicLeadHigh && trail >= 0x80 && trail <= 0x9f;
    if (!small) break;
    pos += 2;
  }
  return pos;
}

}  // namespace

void appendLowerSimple(std::string& out, std::string_view whole) {
  const std::size_t same = lowerCaseStart(whole);
  out.append(whole.data(), same);
  // What follows starts at a code point boundary.
  const std::string_view text = whole.substr(same);
  if (text.empty()) return;
  // ASCII and the Cyrillic letters, most of what is typed, keep their
  // length and are written in place; the first other code point ends the
  // fast part.
  const std::size_t start = out.size();
  out.resize(start + text.size());
  char* const begin = out.data() + start;
  char* end = begin;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      *end++ = byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + ('a' - 'A'))
                                          : static_cast<char>(byte);
      ++pos;
      continue;
    }
    if ((byte != kCyrillicLeadLow && byte != kCyrillicLeadHigh) || pos + 1 >= text.size()) break;
    unsigned char lead = byte;
    auto trail = static_cast<unsigned char>(text[pos + 1]);
    if (!lowerCyrillic(lead, trail)) break;
    *end++ = static_cast<char>(lead);
    *end++ = static_cast<char>(trail);
    pos += 2;
  }
  out.resize(start + static_cast<std::size_t>(end - begin));

  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      out.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + ('a' - 'A'))
                                               : static_cast<char>(byte));
      ++pos;
      continue;
    }
    if ((byte == kCyrillicLeadLow || byte == kCyrillicLeadHigh) && pos + 1 < text.size()) {
      unsigned char lead = byte;
      auto trail = static_cast<unsigned char>(text[pos + 1]);
      if (lowerCyrillic(lead, trail)) {
        out.push_back(static_cast<char>(lead));
        out.push_back(static_cast<char>(trail));
        pos += 2;
        continue;
      }
    }
    const utf8::Decoded d = utf8::decode(text, pos);
    utf8::append(out, unicode::toLowerSimple(d.cp));
    pos += d.length;
  }
}

}  // namespace tavo::detect
