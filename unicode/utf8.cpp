/*
 * Converts UTF-8 to code points and back, and builds case mapping, comparison, trimming, quoting
 * and UTF-16 conversion on that. The header's decode settles ASCII and well-formed two-byte forms
 * and leaves the rest to decodeOther; callers walk a text by adding the returned length to their
 * position. A bad byte comes back with length 1, which keeps those loops moving. On output,
 * encodable replaces what UTF-8 cannot carry, both when lengths are counted and when bytes are
 * written. Functions that build a whole text go over the input twice, to count and then to write,
 * so both passes must make the same choices.
 */
#include "unicode/utf8.h"

#include <cstdint>

#include "unicode/unicode.h"

namespace tavo::utf8 {
namespace {

using unicode::kMaxCodePoint;
using unicode::kReplacementChar;

// Length 1, not the length of the failed sequence, so the bytes after it are decoded afresh: E2 82
// 41 gives U+FFFD, U+FFFD and then the letter A.
constexpr Decoded kInvalidByte{kReplacementChar, 1};

// The cast matters where char is signed: byte E2 would otherwise turn negative and fail the range
// checks. pos must be inside s.
unsigned byteAt(std::string_view s, std::size_t pos) {
  return static_cast<unsigned char>(s[pos]);
}

bool isSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

// What append writes instead of c.
char32_t encodable(char32_t c) {
  return isSurrogate(c) || c > kMaxCodePoint ? kReplacementChar : c;
}

std::size_t encodedLength(char32_t c) {
  // Replace first, as encodeTo does, so that a surrogate counts as the three bytes of U+FFFD.
  // fromCodePoints writes into a buffer of exactly this size, so the two functions have to agree.
  c = encodable(c);
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (c < 0x10000) return 3;
  return 4;
}

// The code point that ends at the end of s (s not empty), with the same
// per-byte rule as decode: a byte that does not end a valid sequence is one
// U+FFFD.
Decoded decodeLast(std::string_view s) {
  const std::size_t end = s.size();
  if (byteAt(s, end - 1) < 0x80) return {byteAt(s, end - 1), 1};
  // A sequence has at most four bytes, so the search for its first byte goes no further back than
  // that.
  const std::size_t limit = end >= 4 ? end - 4 : 0;
  std::size_t start = end - 1;
  while (start > limit && isContinuationByte(s[start])) --start;
  const Decoded d = decode(s, start);
  // The sequence found must reach exactly to the end. For 41 80 the search stops at 41, which
  // decodes with length 1 and leaves 80 over, so 80 is reported as a bad byte.
  if (start + d.length != end) return kInvalidByte;
  return d;
}

// Rewrites text code point by code point. mapOne(c, out) stores the
// replacement of c in out and returns its length. The output size is counted
// first so that the result is allocated once.
template <typename MapOne>
std::string mapCodePoints(std::string_view s, MapOne mapOne) {
  // Shared by both passes; mapOne may store at most kMaxFullLower code points here.
  char32_t mapped[unicode::kMaxFullLower];
  std::size_t bytes = 0;
  forEachCodePoint(s, [&](char32_t c) {
    const std::size_t n = mapOne(c, mapped);
    for (std::size_t i = 0; i < n; ++i) bytes += encodedLength(mapped[i]);
  });
  std::string out;
  out.reserve(bytes);
  // mapOne runs a second time for the same code points, so it must give the same answer for the
  // same input, or the reserved size no longer fits.
  forEachCodePoint(s, [&](char32_t c) {
    const std::size_t n = mapOne(c, mapped);
    for (std::size_t i = 0; i < n; ++i) append(out, mapped[i]);
  });
  return out;
}

// Gives a one-to-one mapping the shape that mapCodePoints expects. Map is a template argument, so
// no state has to be carried along.
template <char32_t (*Map)(char32_t)>
std::size_t simpleMapping(char32_t c, char32_t (&out)[unicode::kMaxFullLower]) {
  out[0] = Map(c);
  return 1;
}

// Quoting writes through a sink twice: once counting, once appending.
struct CountingSink {
  std::size_t size = 0;
  void put(std::string_view piece) { size += piece.size(); }
};

// Holds a reference, so the string must outlive the sink.
struct AppendingSink {
  std::string& out;
  void put(std::string_view piece) { out.append(piece); }
};

// A backslash, the letter and value as lower-case hex of the given width.
template <typename Sink>
void putHexEscape(Sink& sink, char letter, std::uint32_t value, int digits) {
  constexpr char kHex[] = "0123456789abcdef";
  // Room for the backslash, the letter and eight digits, so digits must not exceed 8.
  char buf[10] = {'\\', letter};
  // Takes the highest digit first: 0x1B with two digits is shifted by 4 and then by 0, which gives
  // 1 and b.
  for (int i = 0; i < digits; ++i) buf[2 + i] = kHex[(value >> (4 * (digits - 1 - i))) & 0xFu];
  sink.put(std::string_view(buf, 2 + static_cast<std::size_t>(digits)));
}

// The letter of the one-letter escape for c, or 0 when it has none.
char shortEscapeLetter(char32_t c) {
  switch (c) {
    case '\a':
      return 'a';
    case '\b':
      return 'b';
    case '\f':
      return 'f';
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '\t':
      return 't';
    case '\v':
      return 'v';
    default:
      return 0;
  }
}

// One decoded code point; bytes is its valid UTF-8 form in the input.
template <typename Sink>
void putQuotedCodePoint(Sink& sink, char32_t c, std::string_view bytes) {
  // These two come before the graphic check, which passes characters on unchanged: a bare quote
  // would end the quoted text early.
  if (c == '"' || c == '\\') {
    sink.put("\\");
    sink.put(bytes);
    return;
  }
  if (unicode::isGraphic(c)) {
    sink.put(bytes);
    return;
  }
  if (const char letter = shortEscapeLetter(c); letter != 0) {
    const char escape[] = {'\\', letter};
    sink.put(std::string_view(escape, 2));
    return;
  }
  if (c < 0x80) {
    putHexEscape(sink, 'x', c, 2);
  } else if (c < 0x10000) {
    putHexEscape(sink, 'u', c, 4);
  } else {
    putHexEscape(sink, 'U', c, 8);
  }
}

template <typename Sink>
void putQuoted(Sink& sink, std::string_view s) {
  sink.put("\"");
  std::size_t pos = 0;
  while (pos < s.size()) {
    const Decoded d = decode(s, pos);
    // The length tells a bad byte from a real U+FFFD in the text, which is the valid sequence EF
    // BF BD with length 3 and is handled as an ordinary code point.
    if (d.length == 1 && d.cp == kReplacementChar) {
      putHexEscape(sink, 'x', byteAt(s, pos), 2);
    } else {
      putQuotedCodePoint(sink, d.cp, s.substr(pos, d.length));
    }
    pos += d.length;
  }
  sink.put("\"");
}

constexpr bool isHighSurrogate(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
constexpr bool isLowSurrogate(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// The code point at pos of UTF-16 text and how many units it takes.
Decoded decodeUtf16(std::u16string_view s, std::size_t pos) {
  const char16_t u = s[pos];
  // The bounds test has to come before the look at the next unit, since a high surrogate may be
  // the last unit of the text.
  if (isHighSurrogate(u) && pos + 1 < s.size() && isLowSurrogate(s[pos + 1])) {
    const char32_t high = u - 0xD800u;
    const char32_t low = s[pos + 1] - 0xDC00u;
    // Each half carries ten bits: D83D DE00 gives 3D and 200, together F600, and adding 10000
    // makes U+1F600.
    return {0x10000 + (high << 10 | low), 2};
  }
  // An unpaired surrogate uses up one unit only, so the unit after it is still decoded on its own.
  if (isHighSurrogate(u) || isLowSurrogate(u)) return kInvalidByte;
  return {u, 1};
}

}  // namespace

Decoded detail::decodeOther(std::string_view s, std::size_t pos) {
  // The one result with length 0. A loop that advances by the length must test its position first,
  // or it would stay here forever.
  if (pos >= s.size()) return {kReplacementChar, 0};
  const unsigned lead = byteAt(s, pos);
  if (lead < 0x80) return {lead, 1};

  // The lead byte fixes the length and the range of the second byte; the
  // narrowed ranges after E0, ED, F0 and F4 exclude overlong forms,
  // surrogates and values above U+10FFFF.
  std::size_t length = 0;
  char32_t cp = 0;
  unsigned secondMin = 0x80;
  unsigned secondMax = 0xBF;
  if (lead < 0xC2) {
    return kInvalidByte;  // continuation byte, or overlong two-byte form
  } else if (lead < 0xE0) {
    length = 2;
    // The mask keeps the payload bits of the lead byte: five here, four and three in the longer
    // forms.
    cp = lead & 0x1Fu;
  } else if (lead < 0xF0) {
    length = 3;
    cp = lead & 0x0Fu;
    // E0 9F BF would spell U+07FF, which fits in two bytes, and ED A0 80 would spell the surrogate
    // U+D800.
    if (lead == 0xE0) secondMin = 0xA0;
    if (lead == 0xED) secondMax = 0x9F;
  } else if (lead < 0xF5) {
    length = 4;
    cp = lead & 0x07u;
    if (lead == 0xF0) secondMin = 0x90;
    if (lead == 0xF4) secondMax = 0x8F;
  } else {
    return kInvalidByte;
  }
  // Checked before any further byte is read. The subtraction cannot wrap, because pos is below the
  // size at this point.
  if (s.size() - pos < length) return kInvalidByte;

  const unsigned second = byteAt(s, pos + 1);
  if (second < secondMin || second > secondMax) return kInvalidByte;
  // Each further byte adds six bits: E2 82 AC starts with 2, becomes 82 and ends as U+20AC.
  cp = cp << 6 | (second & 0x3Fu);
  for (std::size_t i = 2; i < length; ++i) {
    const unsigned b = byteAt(s, pos + i);
    if (!isContinuationByte(static_cast<unsigned char>(b))) return kInvalidByte;
    cp = cp << 6 | (b & 0x3Fu);
  }
  return {cp, length};
}

std::size_t encodeTo(char* buf, char32_t cp) {
  // After this the last branch sees nothing above U+10FFFF, so four bytes are enough for any
  // input.
  cp = encodable(cp);
  std::size_t n = 0;
  if (cp < 0x80) {
    buf[n++] = static_cast<char>(cp);
  } else if (cp < 0x800) {
    // The shift binds tighter than the or: U+0416 gives C0 | 10 and 80 | 16, the bytes D0 96.
    buf[n++] = static_cast<char>(0xC0 | cp >> 6);
    buf[n++] = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    buf[n++] = static_cast<char>(0xE0 | cp >> 12);
    buf[n++] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    buf[n++] = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    buf[n++] = static_cast<char>(0xF0 | cp >> 18);
    buf[n++] = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    buf[n++] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    buf[n++] = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return n;
}

void append(std::string& out, char32_t cp) {
  char buf[4];
  out.append(buf, encodeTo(buf, cp));
}

std::string encode(char32_t cp) {
  std::string out;
  append(out, cp);  // at most 4 bytes: within the small-string buffer
  return out;
}

std::size_t countCodePoints(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < s.size(); ++count) {
    // Each byte of an invalid sequence counts as one code point, which matches what
    // forEachCodePoint delivers; toCodePoints reserves by this count.
    pos += byteAt(s, pos) < 0x80 ? 1 : decode(s, pos).length;
  }
  return count;
}

std::u32string toCodePoints(std::string_view s) {
  std::u32string out;
  out.reserve(countCodePoints(s));
  forEachCodePoint(s, [&](char32_t c) { out.push_back(c); });
  return out;
}

std::string fromCodePoints(std::u32string_view cps) {
  std::size_t bytes = 0;
  for (const char32_t c : cps) bytes += encodedLength(c);
  // Sized in full beforehand, because encodeTo writes through a bare pointer and checks no bounds.
  std::string out(bytes, '\0');
  char* next = out.data();
  for (const char32_t c : cps) next += encodeTo(next, c);
  return out;
}

std::string toLower(std::string_view s) {
  // The full mapping may turn one code point into several, so the result can have more code points
  // than the input.
  return mapCodePoints(s, unicode::toLowerFull);
}

std::string toLowerSimple(std::string_view s) {
  return mapCodePoints(s, simpleMapping<unicode::toLowerSimple>);
}

std::string fold(std::string_view s) {
  return mapCodePoints(s, simpleMapping<unicode::foldSimple>);
}

bool equalFold(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const Decoded x = decode(a, i);
    const Decoded y = decode(b, j);
    // Equal code points skip the table lookups. Bad bytes all decode to U+FFFD, so FF and FE
    // compare as equal.
    if (x.cp != y.cp && unicode::foldSimple(x.cp) != unicode::foldSimple(y.cp)) return false;
    // The positions move separately, since code points that fold alike may differ in length: the
    // Kelvin sign U+212A has three bytes, the letter k one.
    i += x.length;
    j += y.length;
  }
  // Anything left over on one side means unequal. Code points are paired one to one, so texts with
  // different counts never match.
  return i == a.size() && j == b.size();
}

// The result is a view into s and lives no longer than the text behind it. For a text of white
// space alone, begin reaches the end and the view is empty.
std::string_view trimSpace(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    const Decoded d = decode(s, begin);
    if (!unicode::isWhiteSpace(d.cp)) break;
    begin += d.length;
  }
  std::size_t end = s.size();
  while (end > begin) {
    // The slice starts at begin, so the backward search cannot run into what the first loop has
    // passed, and it is never empty, as decodeLast requires.
    const Decoded d = decodeLast(s.substr(begin, end - begin));
    if (!unicode::isWhiteSpace(d.cp)) break;
    end -= d.length;
  }
  return s.substr(begin, end - begin);
}

std::string quote(std::string_view s) {
  // The same putQuoted serves both passes, so the counted size is exactly what the second pass
  // appends.
  CountingSink counter;
  putQuoted(counter, s);
  std::string out;
  out.reserve(counter.size);
  AppendingSink appender{out};
  putQuoted(appender, s);
  return out;
}

std::u16string toUtf16(std::string_view s) {
  std::size_t units = 0;
  forEachCodePoint(s, [&](char32_t c) { units += c > 0xFFFF ? 2 : 1; });
  std::u16string out;
  out.reserve(units);
  forEachCodePoint(s, [&](char32_t c) {
    if (c > 0xFFFF) {
      // U+1F600 leaves F600; its upper ten bits 3D make D83D and its lower ten bits 200 make DE00.
      const char32_t v = c - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      // Fits one unit and is no surrogate, because decoding turns encoded surrogates into U+FFFD.
      out.push_back(static_cast<char16_t>(c));
    }
  });
  return out;
}

std::string fromUtf16(std::u16string_view s) {
  std::size_t bytes = 0;
  for (std::size_t pos = 0; pos < s.size();) {
    const Decoded d = decodeUtf16(s, pos);
    bytes += encodedLength(d.cp);
    pos += d.length;
  }
  std::string out;
  out.reserve(bytes);
  for (std::size_t pos = 0; pos < s.size();) {
    const Decoded d = decodeUtf16(s, pos);
    append(out, d.cp);
    pos += d.length;
  }
  return out;
}

}  // namespace tavo::utf8
