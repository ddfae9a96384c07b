#include "engine/buffer.h"

#include <algorithm>
#include <cstring>

#include "base/logging.h"
#include "layout/layout_conversion.h"
#include "unicode/unicode.h"
#include "unicode/utf8.h"

namespace tavo {

inline namespace engine {

namespace {

bool isPlainLetterOrSpace(char32_t c) {
  return c == U' ' || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
         (c >= 0x410 && c <= 0x44F);
}

constexpr char32_t kCurlyApostrophe = U'\u2019';

void logSpecialChar(char32_t c) {
  if (!logging::verboseEnabled() || isPlainLetterOrSpace(c)) return;
  logging::vlog("Buffer.Add special char: {} (U+{:04X})", utf8::quote(utf8::encode(c)),
                static_cast<std::uint32_t>(c));
}

// Where the last code point of valid, non-empty UTF-8 starts.
std::size_t lastCodePointStart(std::string_view text) {
  std::size_t pos = text.size() - 1;
  while (pos > 0 && utf8::isContinuationByte(text[pos])) --pos;
  return pos;
}

// The last code point of text and the one before it, 0 where text holds
// none.
struct LastTwo {
  char32_t last = 0;
  char32_t beforeLast = 0;
  bool two = false;  // text holds at least two code points
};

LastTwo lastTwoCodePoints(std::string_view text) {
  LastTwo result;
  if (text.empty()) return result;
  const std::size_t last = lastCodePointStart(text);
  result.last = utf8::decode(text, last).cp;
  if (last == 0) return result;
  result.beforeLast = utf8::decode(text, lastCodePointStart(text.substr(0, last))).cp;
  result.two = true;
  return result;
}

// The same for text of plain word characters, whose code points are ASCII
// or two bytes long.
LastTwo lastTwoPlainWordChars(std::string_view text) {
  LastTwo result;
  const auto takeLast = [&text]() -> char32_t {
    const auto byte = static_cast<unsigned char>(text.back());
    if (byte < 0x80) {
      text.remove_suffix(1);
      return byte;
    }
    const auto lead = static_cast<unsigned char>(text[text.size() - 2]);
    text.remove_suffix(2);
    return static_cast<char32_t>((lead & 0x1FU) << 6 | (byte & 0x3FU));
  };
  if (text.empty()) return result;
  result.last = takeLast();
  if (text.empty()) return result;
  result.beforeLast = takeLast();
  result.two = true;
  return result;
}

}  // namespace

bool isWordBoundary(char32_t c) {
  if (isPlainWordChar(c)) return false;
  if (unicode::isWhiteSpace(c)) return true;
  if (unicode::isLetter(c) || unicode::isDecimalDigit(c)) return false;
  if (layout::kEnglishRussian.isLetterPunctKey(c) || layout::kEnglishRussian.isShiftedDigitKey(c))
    return false;
  return true;
}

std::size_t plainWordPrefixLength(std::string_view text) {
  const std::size_t n = text.size();
  std::size_t pos = 0;
  while (pos < n) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
      if (static_cast<unsigned char>((lead | 0x20U) - 'a') >= 26 &&
          static_cast<unsigned char>(lead - '0') >= 10) {
        break;
      }
      ++pos;
      continue;
    }
    if (pos + 1 == n) break;
    const auto second = static_cast<unsigned char>(text[pos + 1]);
    // А to п and Ё after D0, р to я and ё after D1.
    const bool russian = lead == 0xD0   ? (second >= 0x90 && second <= 0xBF) || second == 0x81
                         : lead == 0xD1 ? (second >= 0x80 && second <= 0x8F) || second == 0x91
                                        : false;
    if (!russian) break;
    pos += 2;
  }
  return pos;
}

Buffer::Buffer() {
  word_.reserve(kReservedBytes);
  finished_.reserve(kReservedBytes);
}

Buffer::Finished Buffer::add(char32_t c) {
  logSpecialChar(c);
  // Letters and digits extend the word whatever the buffer holds: most
  // keys take this path.
  if (isPlainWordChar(c)) {
    append(c);
    return {};
  }
  return addOther(c);
}

void Buffer::addPlainWordText(std::string_view text) {
  if (text.empty()) return;
  if (logging::verboseEnabled()) utf8::forEachCodePoint(text, logSpecialChar);
  const LastTwo typed = lastTwoPlainWordChars(text);
  if (word_.empty()) {
    beforeWord_ = lastChar_;
    twoBeforeWord_ = charBeforeLast_;
  }
  charBeforeLast_ = typed.two ? typed.beforeLast : lastChar_;
  lastChar_ = typed.last;
  word_.append(text);
}

Buffer::Finished Buffer::addOther(char32_t c) {
  // The space, the commonest of these, ends every word. An ASCII letter is
  // a whole code point: the last byte tells whether the word ends in a Latin
  // letter.
  if (c != U' ' && (!isWordBoundary(c) ||
                    (shiftedLetterKeysStartWords_ && word_.empty() &&
                     layout::kEnglishRussian.isShiftedLetterKey(c)) ||
                    (curlyApostrophesInWords_ && c == kCurlyApostrophe && !word_.empty() &&
                     layout::isLatinLetter(static_cast<unsigned char>(word_.back()))))) {
    append(c);
    return {};
  }
  noteTyped(c);
  if (word_.empty()) return {};
  if (layout::isKeptPunct(c) || (slashEndsWordAttached_ && c == U'/')) appendCodePoint(c);
  return handOutWord();
}

void Buffer::append(char32_t c) {
  if (word_.empty()) {
    beforeWord_ = lastChar_;
    twoBeforeWord_ = charBeforeLast_;
  }
  noteTyped(c);
  appendCodePoint(c);
}

void Buffer::appendCodePoint(char32_t c) {
  if (c < 0x80) {
    word_.push_back(static_cast<char>(c));
    return;
  }
  char bytes[4];
  word_.append(bytes, utf8::encodeTo(bytes, c));
}

Buffer::Finished Buffer::finishWord(char32_t boundary) {
  noteTyped(boundary);
  if (word_.empty()) return {};
  return handOutWord();
}

Buffer::Finished Buffer::handOutWord() {
  // Both keep their room: a word of ordinary length allocates nothing.
  finished_.assign(word_);
  word_.clear();
  return {finished_};
}

void Buffer::setShiftedLetterKeysStartWords(bool on) {
  shiftedLetterKeysStartWords_ = on;
}

void Buffer::setCurlyApostrophesInWords(bool on) {
  curlyApostrophesInWords_ = on;
}

void Buffer::setSlashEndsWordAttached(bool on) {
  slashEndsWordAttached_ = on;
}

void Buffer::backspace() {
  if (word_.empty()) {
    lastChar_ = 0;
    charBeforeLast_ = 0;
    return;
  }
  word_.resize(lastCodePointStart(word_));
  const LastTwo left = lastTwoCodePoints(word_);
  lastChar_ = word_.empty() ? beforeWord_ : left.last;
  charBeforeLast_ = word_.empty() ? twoBeforeWord_ : left.two ? left.beforeLast : beforeWord_;
}

void Buffer::clear() {
  // The room stays reserved for the next word; what was typed does not
  // linger in it (the engine clears the buffer in password fields), the
  // bytes a Backspace or an earlier, longer word left past the end
  // included. Growing the word to the room's size writes zeros there.
  for (std::string* room : {&word_, &finished_}) {
    std::fill(room->begin(), room->end(), '\0');
    room->resize(room->capacity());
    room->clear();
  }
  lastChar_ = 0;
  charBeforeLast_ = 0;
  beforeWord_ = 0;
  twoBeforeWord_ = 0;
}

std::string Buffer::currentWord() const {
  return word_;
}

char32_t Buffer::charBeforeWord() const {
  return beforeWord_;
}

char32_t Buffer::charTwoBeforeWord() const {
  return twoBeforeWord_;
}

void Buffer::noteTyped(char32_t c) {
  charBeforeLast_ = lastChar_;
  lastChar_ = c;
}

bool Buffer::empty() const {
  return word_.empty();
}

}  // namespace engine
}  // namespace tavo
