// The word being typed, kept in UTF-8, which hands each finished word to its
// callback as soon as a word-ending character arrives, or when the caller
// ends the word at a key of its own (Enter).
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace tavo {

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

// Every operation is safe from any thread. The lock is a leaf: it is held
// for a few instructions per call and never while the callback runs, so it
// sits outside any lock order of its callers.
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

  static constexpr std::size_t kInitialCapacity = 64;  // code points of room kept
  static constexpr std::size_t kReservedBytes = 4 * kInitialCapacity;

  explicit Buffer(OnWord onWord = {});

  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  // Feeds one typed character; returns the callback's answer when it
  // finished a word, else false. The callback runs without the lock held.
  bool add(char32_t c);
  // Feeds the characters of UTF-8 text made of plain word characters only
  // (plainWordPrefixLength gives such a run), as add does one at a time,
  // taking the lock once: for text read in runs. None of them ends a word,
  // so the callback does not run.
  void addPlainWordText(std::string_view text);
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
  friend class BufferTestAccess;
  class WordBytes;
  // add for the characters that are not plain letters or digits.
  bool addOther(char32_t c);
  // The character joins the word being typed.
  void appendLocked(char32_t c);
  void appendCodePointLocked(char32_t c);
  void noteTypedLocked(char32_t c);

  // A lock taken on every typed character, so it must cost next to
  // nothing when free, which it nearly always is: the other threads only
  // clear the buffer. A holder does a few steps of work on the buffer's own
  // data (only a word beyond the reserved room, or a copy for currentWord,
  // allocates) and waits for nothing else; a waiter whose holder was
  // preempted gives up its time slice until the holder is done.
  class KeyLock {
   public:
    void lock() {
      while (held_.exchange(true, std::memory_order_acquire)) waitWhileHeld();
    }
    void unlock() { held_.store(false, std::memory_order_release); }

   private:
    void waitWhileHeld() const;
    std::atomic<bool> held_{false};
  };

  // Takes the word out of the buffer, keeping the reserved room, and hands
  // it to the callback after letting the lock go: the callback may use the
  // buffer.
  bool handOutWord(std::unique_lock<KeyLock>& lock, char32_t boundary);

  mutable KeyLock mu_;
  std::string word_;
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
