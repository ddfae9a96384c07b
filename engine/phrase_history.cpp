/*
 * Keeps the latest words in a ring of reused entries: next_ is the slot to write, and the newest
 * word sits just behind it.
 */
#include "engine/phrase_history.h"

#include "unicode/utf8.h"

namespace tavo {

inline namespace engine {

PhraseHistory::PhraseHistory() {
  for (Entry& entry : entries_) {
    entry.word.reserve(kReservedBytes);
    entry.separator.reserve(kReservedBytes);
  }
}

void PhraseHistory::clear() {
  // Typed text does not linger in the reserved room.
  for (Entry& entry : entries_) {
    entry.word.assign(entry.word.size(), '\0');
    entry.word.clear();
    entry.separator.clear();
  }
  size_ = 0;
  next_ = 0;
}

void PhraseHistory::addWord(std::string_view word, char32_t separator) {
  Entry& entry = entries_[next_];
  entry.word.assign(word);
  entry.separator.clear();
  if (separator != 0) utf8::append(entry.separator, separator);
  // Once the ring is full, the next word overwrites the oldest and size_ stays at kMaxWords.
  next_ = (next_ + 1) % kMaxWords;
  if (size_ < kMaxWords) ++size_;
}

void PhraseHistory::addSeparator(char32_t c) {
  if (size_ == 0) return;
  // Adding kMaxWords first keeps the unsigned index from wrapping below zero: next_ 0 gives slot
  // 7.
  utf8::append(entries_[(next_ + kMaxWords - 1) % kMaxWords].separator, c);
}

void PhraseHistory::backspace() {
  if (size_ == 0) return;
  std::string& separator = entries_[(next_ + kMaxWords - 1) % kMaxWords].separator;
  if (separator.empty()) {
    clear();
    return;
  }
  // Removes a whole UTF-8 character, so a three-byte dash loses all its bytes.
  std::size_t last = separator.size() - 1;
  while (last > 0 && utf8::isContinuationByte(separator[last])) --last;
  separator.resize(last);
}

const PhraseHistory::Entry& PhraseHistory::fromEnd(std::size_t i) const {
  // i must be below size(), or the entry is a stale or empty one.
  return entries_[(next_ + kMaxWords - 1 - i) % kMaxWords];
}

}  // namespace engine
}  // namespace tavo
