#include "detect/lists/technical_tokens.h"

#include "detect/lists/dict.h"
#include "detect/text/lower_case.h"
#include "detect/text/word_shape.h"
#include "layout/layout_conversion.h"
#include "unicode/utf8.h"

namespace tavo::detect {
inline namespace lists {

namespace {

// Listed tokens have at least three letters; a plural adds one.
constexpr std::size_t kMinTokenLetters = 3;
// What may close a token: its key is looked up without it.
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
  LatinKey key;
  if (!key.read(codePoints, isClosing) || key.letters().size() < kMinTokenLetters) return false;
  const std::u32string_view letters = key.letters();
  // Nobody writes a Russian word as ШВы: the shape alone makes IDs a token.
  if (isAcronymPlural(letters)) return true;
  const std::string_view lower = key.lower();
  const std::string_view singular = lower.substr(0, lower.size() - 1);
  const bool listed =
      tokens.contains(lower) ||
      (lower.back() == 's' && singular.size() >= kMinTokenLetters && tokens.contains(singular));
  // A listed Russian word typed on the wrong layout is the likelier reading.
  return listed && !ruDict.containsWord(layout::kEnglishRussian.toOther(lower));
}

}  // namespace lists
}  // namespace tavo::detect
