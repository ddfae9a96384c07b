// The last words of the typing context as they stand on screen, each with
// the separators typed after it (spaces, a dash between spaces), so that a
// double Shift pressed again after a conversion can erase and retype
// exactly the words before it. The words are a contiguous run that ends
// where the word being typed starts; anything that makes the screen differ
// from them (a correction, Enter, a Backspace into a word) starts the run
// anew. The room is reserved once, so that remembering a word of ordinary
// length allocates nothing.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tavo {

inline namespace engine {

class PhraseHistory {
 public:
  static constexpr std::size_t kMaxWords = 8;
  static constexpr std::size_t kReservedBytes = 64;

  struct Entry {
    std::string word;
    std::string separator;  // typed after the word, up to the next word
  };

  PhraseHistory();

  void clear();
  // A finished word that reached the screen as typed, and the character
  // that ended it when that went on screen after it (0: none).
  void addWord(std::string_view word, char32_t separator);
  // A separator typed after the last word; nothing when there is none.
  void addSeparator(char32_t c);
  // A Backspace with no word being typed: takes back the last separator
  // character, or, reaching into a word, forgets the run.
  void backspace();

  std::size_t size() const { return size_; }
  // 0 is the last word.
  const Entry& fromEnd(std::size_t i) const;

 private:
  std::array<Entry, kMaxWords> entries_;
  std::size_t next_ = 0;  // where the next word goes
  std::size_t size_ = 0;
};

}  // namespace engine
}  // namespace tavo
