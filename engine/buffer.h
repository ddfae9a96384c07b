// The word being typed: a list of code points that hands each finished word
// to its callback as soon as a word-ending character arrives, or when the
// caller ends the word at a key of its own (Enter).
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tavo {

// True if the character ends a word: white space and every character that is
// not a letter, a decimal digit, a QWERTY key carrying a Russian letter or a
// shifted digit-row symbol with a Russian-layout counterpart.
bool isWordBoundary(char32_t c);

class Buffer {
 public:
  // Receives a finished word and the character that ended it; true means a
  // correction was queued that retypes the ending character, so the key
  // event must be swallowed.
  using OnWord = std::function<bool(std::string_view word, char32_t boundary)>;

  // What finishWord did.
  struct Finished {
    bool word = false;     // a word was pending and went to the callback
    bool swallow = false;  // the callback's answer
  };

  static constexpr std::size_t kInitialCapacity = 64;

  explicit Buffer(OnWord onWord = {});

  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  // Feeds one typed character; returns the callback's answer when it
  // finished a word, else false. The callback runs without the lock held.
  bool add(char32_t c);
  // Ends the word at a boundary that never goes through Add because the
  // caller recognises the key itself (Enter, boundary 10), and hands the
  // word to the same callback. The boundary is not kept in the word. The
  // answer also says whether a word was pending at all, which the engine
  // needs at Enter and Add's answer does not tell.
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
  // The character typed just before the word being typed, or before the
  // word just handed to the callback while the callback runs; 0 when the
  // word began the typing context or what stood before it was erased.
  char32_t charBeforeWord() const;
  // The character typed before that one, 0 when not known.
  char32_t charTwoBeforeWord() const;
  bool empty() const;

 private:
  std::string textLocked() const;
  // Takes the word out of the buffer, keeping the reserved room.
  std::string takeWordLocked();
  void noteTypedLocked(char32_t c);
  bool handOut(std::string_view word, char32_t boundary) const;

  mutable std::mutex mu_;
  std::vector<char32_t> chars_;
  OnWord onWord_;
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

}  // namespace tavo
