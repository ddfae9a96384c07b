// The word being typed, kept in UTF-8. It answers each finished word as soon
// as a word-ending character arrives, or when the caller ends the word at a
// key of its own (Enter); deciding what becomes of the word is the caller's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavo {

inline namespace engine {

// True if the character ends a word: white space and every character that is
// not a letter, a decimal digit, a QWERTY key carrying a Russian letter or a
// shifted digit-row symbol with a Russian-layout counterpart.
bool isWordBoundary(char32_t c);

// Letters and digits of the two layouts (A to Z, a to z, 0 to 9, А to я,
// Ё, ё): characters that join the word being typed whatever it holds.
inline bool isPlainWordChar(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') ||
         (c >= 0x410 && c <= 0x44F) || c == 0x401 || c == 0x451;
}

// The length in bytes of the longest start of the UTF-8 text made of plain
// word characters only.
std::size_t plainWordPrefixLength(std::string_view text);

// Single-threaded: its owner (the typing core) is only ever entered by one
// thread at a time.
class Buffer {
 public:
  // A word the last call finished, without the boundary unless the word
  // keeps it (! ? and, when asked, /). The view stays valid until the next
  // call that finishes a word or clears the buffer. Empty: none.
  struct Finished {
    std::string_view word;
    explicit operator bool() const { return !word.empty(); }
  };

  static constexpr std::size_t kInitialCapacity = 64;  // code points of room kept
  static constexpr std::size_t kReservedBytes = 4 * kInitialCapacity;

  Buffer();

  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  // Feeds one typed character; answers the word it finished, if any.
  Finished add(char32_t c);
  // Feeds the characters of UTF-8 text made of plain word characters only
  // (plainWordPrefixLength gives such a run), as add does one at a time:
  // for text read in runs. None of them ends a word.
  void addPlainWordText(std::string_view text);
  // Ends the word at a boundary that never goes through add because the
  // caller recognises the key itself (Enter, boundary 10). The boundary is
  // not kept in the word.
  Finished finishWord(char32_t boundary);

  // On: a word may start with a shifted punctuation key that types a
  // capital Russian letter on the Russian layout (" : < > { } ~ for Э Ж Б Ю
  // Х Ъ Ё), so that "nj reaches the detector whole (Это). Off, as the
  // dictionary rules expect: those keys end words like other punctuation.
  void setShiftedLetterKeysStartWords(bool on);
  // On: a typographic apostrophe (U+2019) after a Latin letter stays in the
  // word, so that don’t and it’s, as editors print them, reach the
  // detector whole instead of as don and a lone t. Off, as the dictionary
  // rules expect: it ends the word like other punctuation.
  void setCurlyApostrophesInWords(bool on);
  // On: the slash, the Russian layout's full stop key, ends a word and stays
  // in it like ! and ?, so that ghbdtn/ is judged with its full stop. Off,
  // as the dictionary rules expect: it ends the word and stays out.
  void setSlashEndsWordAttached(bool on);
  void backspace();
  void clear();
  std::string currentWord() const;
  // The character typed just before the word being typed, or, until the
  // next word starts, before the word just finished; 0 when the word began
  // the typing context or what stood before it was erased.
  char32_t charBeforeWord() const;
  // The character typed before that one, 0 when not known.
  char32_t charTwoBeforeWord() const;
  bool empty() const;

 private:
  friend class BufferTestAccess;
  // add for the characters that are not plain letters or digits.
  Finished addOther(char32_t c);
  // The character joins the word being typed.
  void append(char32_t c);
  void appendCodePoint(char32_t c);
  void noteTyped(char32_t c);
  // Moves the word to finished_, keeping the reserved room of both.
  Finished handOutWord();

  std::string word_;
  std::string finished_;  // the word last finished
  bool shiftedLetterKeysStartWords_ = false;
  bool curlyApostrophesInWords_ = false;
  bool slashEndsWordAttached_ = false;
  // The last character typed, as far as the buffer knows it, and the one
  // before the current word's first character.
  char32_t lastChar_ = 0;
  char32_t charBeforeLast_ = 0;
  char32_t beforeWord_ = 0;
  char32_t twoBeforeWord_ = 0;
};

}  // namespace engine
}  // namespace tavo
