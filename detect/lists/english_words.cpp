#include "detect/lists/english_words.h"

#include "detect/lists/dict.h"

namespace tavo::detect {
inline namespace lists {

namespace {

// ' [ and ` are also keys of Russian letters ('nj is это): not openings.
bool isOpening(char32_t c) {
  return c == U'"' || c == U'(';
}

// What may close an English word: its key is looked up without it.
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
  LatinKey key;
  if (!key.read(letters, isClosing)) return false;
  const std::string_view lower = key.lower();
  return words.contains(lower) || enDict.containsWord(lower);
}

}  // namespace lists
}  // namespace tavo::detect
