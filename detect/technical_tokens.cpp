#include "detect/technical_tokens.h"

#include <array>

#include "detect/dict.h"
#include "detect/keymap.h"
#include "detect/lower_case.h"
#include "detect/word_shape.h"
#include "unicode/utf8.h"

namespace tavo::detect {

namespace {

// Listed tokens have at least three letters; a plural adds one.
constexpr std::size_t kMinTokenLetters = 3;
// Longer words are no tokens worth a lookup (and fit the buffer below).
constexpr std::size_t kMaxTokenLetters = 24;
constexpr std::size_t kMaxClosingCharacters = 2;

bool isClosing(char32_t c) {
  switch (c) {
    case U'.':
    case U',':
    case U';':
    case U':':
    case U'!':
    case U'?':
    case U'/':
    case U')':
    case U'"':
    case U'\'':
      return true;
    default:
      return false;
  }
}

char lowerAscii(char32_t c) {
  return static_cast<char>(isUpperLatin(c) ? c - U'A' + U'a' : c);
}

// An acronym's plural: two or more capitals and a small s (IDs, URLs).
bool isAcronymPlural(std::u32string_view letters) {
  if (letters.size() < 3 || letters.back() != U's') return false;
  for (std::size_t i = 0; i + 1 < letters.size(); ++i) {
    if (!isUpperLatin(letters[i])) return false;
  }
  return true;
}

}  // namespace

TechnicalTokens technicalTokensFromText(std::string_view text) {
  return WordSet::fromText(text, "technical tokens");
}

Result<TechnicalTokens> loadTechnicalTokens() {
  return WordSet::builtIn("tech_tokens");
}

bool isTechnicalToken(const TechnicalTokens& tokens, const Dict& ruDict,
                      std::u32string_view codePoints) {
  if (tokens.empty()) return false;
  std::u32string_view letters = codePoints;
  for (std::size_t i = 0;
       i < kMaxClosingCharacters && !letters.empty() && isClosing(letters.back()); ++i) {
    letters.remove_suffix(1);
  }
  if (letters.size() < kMinTokenLetters || letters.size() > kMaxTokenLetters) return false;
  std::array<char, kMaxTokenLetters> buffer{};
  for (std::size_t i = 0; i < letters.size(); ++i) {
    if (!keymap::isLatinLetter(letters[i])) return false;
    buffer[i] = lowerAscii(letters[i]);
  }
  // Nobody writes a Russian word as ШВы: the shape alone makes IDs a token.
  if (isAcronymPlural(letters)) return true;
  const std::string_view lower(buffer.data(), letters.size());
  const std::string_view singular = lower.substr(0, lower.size() - 1);
  const bool listed =
      tokens.contains(lower) ||
      (lower.back() == 's' && singular.size() >= kMinTokenLetters && tokens.contains(singular));
  // A listed Russian word typed on the wrong layout is the likelier reading.
  return listed && !ruDict.containsWord(keymap::qwertyToRussian(lower));
}

}  // namespace tavo::detect
