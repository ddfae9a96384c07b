#include "detect/rules/short_words.h"

#include <algorithm>
#include <span>
#include <string>

#include "detect/text/word_shape.h"
#include "layout/layout_conversion.h"
#include "unicode/utf8.h"

namespace tavo::detect {
inline namespace rules {

namespace {

using namespace std::string_view_literals;

// English titles typed on the Russian layout; their Russian readings (ьк,
// ьку, вк, ые, ьы) are no words. vs, co, jr and inc are left out: мы, со, ок
// and шт are.
constexpr std::string_view kTitles[] = {"mr"sv, "mrs"sv, "dr"sv, "st"sv, "ms"sv};
// Abbreviations that stay English before a full stop (vs. is not мы.).
constexpr std::string_view kAbbreviations[] = {"vs"sv, "etc"sv, "inc"sv, "jr"sv,  "sr"sv,
                                               "co"sv, "ltd"sv, "mr"sv,  "mrs"sv, "dr"sv,
                                               "st"sv, "ms"sv,  "no"sv,  "vol"sv, "ch"sv};

// English one-letter words typed on the Russian layout (a, A, I).
constexpr char32_t kEnglishOneLetterWords[] = {U'ф', U'Ф', U'Ш'};
// The Russian one-letter words, which stay Russian in any context.
constexpr std::u32string_view kRussianOneLetterWords = U"ивясакуоИВЯСАКУО";

bool contains(std::span<const std::string_view> list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

// A Cyrillic letter on a key of an English letter that is no Russian word
// by itself: alone in English text it is that English letter (т is n).
bool isLetterOnlyInEnglish(char32_t c) {
  return layout::isRussianLetter(c) &&
         layout::isLatinLetter(layout::kEnglishRussian.toEnglish(c)) &&
         kRussianOneLetterWords.find(c) == std::u32string_view::npos;
}

// A letter and a punctuation character: an initial or one-letter
// abbreviation (А., г.) or a one-letter word (а, и,) in Russian text.
CheckResult judgeLetterWithPunct(LayerContext& context, char32_t letter, char32_t punct) {
  if (!context.continuesWrongLayout(Language::russian)) return {};
  if (punct == U'.') {
    if (context.language() != Language::russian) return {};
    return context.convert(utf8::encode(layout::kEnglishRussian.toOther(letter)), Language::russian,
                           punct);
  }
  const bool upper = isUpperLatin(letter);
  const char32_t russian = layout::kEnglishRussian.oneLetterWord(upper ? letter + 0x20 : letter);
  if (russian == 0) return {};
  return context.convert(utf8::encode(upper ? upperRussian(russian) : russian), Language::russian,
                         trailingSymbol(punct));
}

}  // namespace

bool isLayerOneLetterWord(char32_t c) {
  if (isUpperLatin(c) && layout::kEnglishRussian.oneLetterWord(c + 0x20) != 0) return true;
  return isLetterOnlyInEnglish(c);
}

// A lone letter is a word only in context: d is в and D is В in Russian
// text, ф is a, Ш is I and т is n in English text.
CheckResult judgeOneLetter(LayerContext& context, char32_t c) {
  if (layout::isLatinLetter(c)) {
    const bool upper = isUpperLatin(c);
    const char32_t russian = layout::kEnglishRussian.oneLetterWord(upper ? c + 0x20 : c);
    // A letter alone after the text moved (a column of a table after its
    // Tab) has no word to follow: an initial has its full stop to show it.
    if (russian == 0 || !context.continuesWrongLayout(Language::russian) ||
        (context.nothingBefore() && context.language() != Language::undecided)) {
      return {};
    }
    return context.convert(utf8::encode(upper ? upperRussian(russian) : russian),
                           Language::russian);
  }
  const bool englishWord =
      std::any_of(std::begin(kEnglishOneLetterWords), std::end(kEnglishOneLetterWords),
                  [c](char32_t letter) { return letter == c; });
  if ((englishWord && context.language() != Language::russian) ||
      (context.continuesWrongLayout(Language::english) && context.language() == Language::english &&
       !context.nothingBefore() && isLetterOnlyInEnglish(c))) {
    return context.convert(utf8::encode(layout::kEnglishRussian.toEnglish(c)), Language::english);
  }
  return {};
}

std::optional<CheckResult> judgeTwoLatinCodePoints(LayerContext& context,
                                                   std::u32string_view codePoints,
                                                   std::string_view russian, bool listedRussian) {
  const char32_t first = codePoints[0];
  const char32_t last = codePoints[1];
  // A capital and a full stop is an initial (T. is Е.), not a word (Ею).
  const bool initial = last == U'.' && isUpperLatin(first);
  if (layout::isLatinLetter(first) && isTrailingPunct(last) && (!listedRussian || initial)) {
    return judgeLetterWithPunct(context, first, last);
  }
  // ее: a repeated letter, which the rules never convert.
  if (first == last && listedRussian) {
    return context.convert(std::string(russian), Language::russian);
  }
  return std::nullopt;
}

std::optional<CheckResult> judgeCyrillicInitial(LayerContext& context,
                                                std::u32string_view codePoints) {
  // The full stop typed as itself, or on its English key as ю.
  if (codePoints.size() == 2 && (codePoints[1] == U'.' || codePoints[1] == U'ю') &&
      context.continuesWrongLayout(Language::english) && context.language() == Language::english &&
      isUpperRussian(codePoints[0]) &&
      layout::isLatinLetter(layout::kEnglishRussian.toEnglish(codePoints[0]))) {
    return context.convert(utf8::encode(layout::kEnglishRussian.toEnglish(codePoints[0])),
                           Language::english, U'.');
  }
  return std::nullopt;
}

bool isEnglishTitle(std::string_view lowerWord) {
  return contains(kTitles, lowerWord);
}

bool isEnglishAbbreviation(std::string_view lowerWord) {
  return contains(kAbbreviations, lowerWord);
}

}  // namespace rules
}  // namespace tavo::detect
