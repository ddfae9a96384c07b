#include "detect/text/lower_case.h"

#include "unicode/unicode.h"
#include "unicode/utf8.h"

namespace tavo::detect {
inline namespace text {

namespace {

// The lead bytes of U+0400..U+043F and U+0440..U+047F, the Cyrillic letters
// that typing produces.
constexpr unsigned char kCyrillicLeadLow = 0xd0;
constexpr unsigned char kCyrillicLeadHigh = 0xd1;

// Lower-cases the two-byte Cyrillic letter lead, trail (U+0400..U+045F) in
// place on its bytes; answers false for a sequence it leaves to the decoder.
bool lowerCyrillic(unsigned char& lead, unsigned char& trail) {
  if (!utf8::isContinuationByte(trail)) return false;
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

void appendLowerSimple(std::string& out, std::string_view text) {
  // Runs that lower-casing keeps are copied as they are; each code point
  // between them is lower-cased on its own.
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t same = lowerCaseStart(text.substr(pos));
    out.append(text.data() + pos, same);
    pos += same;
    if (pos == text.size()) return;
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      // A capital, which is where the run ended.
      out.push_back(static_cast<char>(byte + ('a' - 'A')));
      ++pos;
      continue;
    }
    if ((byte == kCyrillicLeadLow || byte == kCyrillicLeadHigh) && pos + 1 < text.size()) {
      unsigned char lead = byte;
      auto trail = static_cast<unsigned char>(text[pos + 1]);
      if (lowerCyrillic(lead, trail)) {
        const char pair[] = {static_cast<char>(lead), static_cast<char>(trail)};
        out.append(pair, 2);
        pos += 2;
        continue;
      }
    }
    const utf8::Decoded d = utf8::decode(text, pos);
    utf8::append(out, unicode::toLowerSimple(d.cp));
    pos += d.length;
  }
}

}  // namespace text
}  // namespace tavo::detect
