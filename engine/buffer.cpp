#include "engine/buffer.h"

#include <algorithm>

#include "base/logging.h"
#include "detect/keymap.h"
#include "unicode/unicode.h"
#include "unicode/utf8.h"

namespace tavo {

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

}  // namespace

bool isWordBoundary(char32_t c) {
  if (unicode::isWhiteSpace(c)) return true;
  if (unicode::isLetter(c) || unicode::isDecimalDigit(c)) return false;
  if (keymap::isLayoutPunctKey(c) || keymap::isShiftedDigitKey(c)) return false;
  return true;
}

Buffer::Buffer(OnWord onWord) : onWord_(std::move(onWord)) {
  chars_.reserve(kInitialCapacity);
}

bool Buffer::add(char32_t c) {
  logSpecialChar(c);

  std::string word;
  {
    std::lock_guard lock(mu_);
    if (!isWordBoundary(c) ||
        (shiftedLetterKeysStartWords_ && chars_.empty() && keymap::isShiftedLetterKey(c)) ||
        (curlyApostrophesInWords_ && c == kCurlyApostrophe && !chars_.empty() &&
         keymap::isLatinLetter(chars_.back()))) {
      if (chars_.empty()) {
        beforeWord_ = lastChar_;
        twoBeforeWord_ = charBeforeLast_;
      }
      noteTypedLocked(c);
      chars_.push_back(c);
      return false;
    }
    noteTypedLocked(c);
    if (chars_.empty()) return false;
    if (keymap::isKeptPunct(c) || (slashEndsWordAttached_ && c == U'/')) chars_.push_back(c);
    word = takeWordLocked();
  }
  return handOut(word, c);
}

Buffer::Finished Buffer::finishWord(char32_t boundary) {
  std::string word;
  {
    std::lock_guard lock(mu_);
    noteTypedLocked(boundary);
    if (chars_.empty()) return {};
    word = takeWordLocked();
  }
  return {.word = true, .swallow = handOut(word, boundary)};
}

// Runs without the lock: the callback may use the buffer.
bool Buffer::handOut(std::string_view word, char32_t boundary) const {
  return onWord_ ? onWord_(word, boundary) : false;
}

void Buffer::setShiftedLetterKeysStartWords(bool on) {
  std::lock_guard lock(mu_);
  shiftedLetterKeysStartWords_ = on;
}

void Buffer::setCurlyApostrophesInWords(bool on) {
  std::lock_guard lock(mu_);
  curlyApostrophesInWords_ = on;
}

void Buffer::setSlashEndsWordAttached(bool on) {
  std::lock_guard lock(mu_);
  slashEndsWordAttached_ = on;
}

void Buffer::backspace() {
  std::lock_guard lock(mu_);
  if (chars_.empty()) {
    lastChar_ = 0;
    charBeforeLast_ = 0;
    return;
  }
  chars_.pop_back();
  const std::size_t n = chars_.size();
  lastChar_ = n == 0 ? beforeWord_ : chars_[n - 1];
  charBeforeLast_ = n == 0 ? twoBeforeWord_ : n == 1 ? beforeWord_ : chars_[n - 2];
}

void Buffer::clear() {
  std::lock_guard lock(mu_);
  // The room stays reserved for the next word; what was typed does not
  // linger in it (the engine clears the buffer in password fields).
  std::fill(chars_.begin(), chars_.end(), U'\0');
  chars_.clear();
  lastChar_ = 0;
  charBeforeLast_ = 0;
  beforeWord_ = 0;
  twoBeforeWord_ = 0;
}

std::string Buffer::currentWord() const {
  std::lock_guard lock(mu_);
  return textLocked();
}

char32_t Buffer::charBeforeWord() const {
  std::lock_guard lock(mu_);
  return beforeWord_;
}

char32_t Buffer::charTwoBeforeWord() const {
  std::lock_guard lock(mu_);
  return twoBeforeWord_;
}

void Buffer::noteTypedLocked(char32_t c) {
  charBeforeLast_ = lastChar_;
  lastChar_ = c;
}

bool Buffer::empty() const {
  std::lock_guard lock(mu_);
  return chars_.empty();
}

std::string Buffer::textLocked() const {
  return utf8::fromCodePoints(std::u32string_view(chars_.data(), chars_.size()));
}

std::string Buffer::takeWordLocked() {
  std::string word = textLocked();
  chars_.clear();  // keeps the reserved room
  return word;
}

}  // namespace tavo
