/*
 * Tells whether typed characters form a listed English word, allowing for punctuation around it.
 * The bare letters are lower-cased into a fixed buffer, then looked up in the word set and,
 * failing that, in the English dictionary.
 */
#include "detect/english_words.h"

#include <array>

#include "detect/dict.h"
#include "detect/keymap.h"
#include "detect/word_shape.h"

namespace tavo::detect {

namespace {

// Longer words are looked up no further (and fit the buffer below).
constexpr std::size_t kMaxWordLetters = 24;
constexpr std::size_t kMaxClosingCharacters = 2;

// ' [ and ` are also keys of Russian letters ('nj is это): not openings.
bool isOpening(char32_t c) {
  return c == U'"' || c == U'(';
}

bool isClosing(char32_t c) {
  return std::u32string_view(U".,;:!?'\")]/").find(c) != std::u32string_view::npos;
}

}  // namespace

EnglishWords englishWordsFromText(std::string_view text) {
  return WordSet::fromText(text, "English words");
}

Result<EnglishWords> loadEnglishWords() {
  return WordSet::builtIn("en_words");
}

bool isListedEnglishWord(const EnglishWords& words, const Dict& enDict,
                         std::u32string_view codePoints) {
  std::u32string_view letters = codePoints;
  if (!letters.empty() && isOpening(letters.front())) letters.remove_prefix(1);
  // At most two closing characters come off: "word". with its quotes and full stop is reduced to
  // word, while a third closer would stay and fail the letter test.
  for (std::size_t i = 0;
       i < kMaxClosingCharacters && !letters.empty() && isClosing(letters.back()); ++i) {
    letters.remove_suffix(1);
  }
  // The length test also keeps the writes below inside buffer.
  if (letters.empty() || letters.size() > kMaxWordLetters) return false;
  std::array<char, kMaxWordLetters> buffer{};
  for (std::size_t i = 0; i < letters.size(); ++i) {
    // One other character inside rejects the whole word, as the apostrophe in don't does.
    if (!keymap::isLatinLetter(letters[i])) return false;
    const char32_t c = letters[i];
    buffer[i] = static_cast<char>(isUpperLatin(c) ? c - U'A' + U'a' : c);
  }
  const std::string_view lower(buffer.data(), letters.size());
  return words.contains(lower) || enDict.containsWord(lower);
}

}  // namespace tavo::detect
