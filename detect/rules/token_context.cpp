#include "detect/rules/token_context.h"

#include <algorithm>

#include "detect/dictionary/tail_rules.h"
#include "detect/lists/dict.h"
#include "detect/lists/unit_tokens.h"
#include "detect/text/word_forms.h"
#include "detect/text/word_shape.h"
#include "layout/layout_conversion.h"

namespace tavo::detect {
inline namespace rules {

namespace {

// Unit symbols of one letter (d, c, f) read as Russian one-letter words.
constexpr std::size_t kMinUnitLetters = 2;
// A short Russian word this frequent (не, мы, по) is meant even after a
// Latin term; rarer ones (зыб, пи) are read as one more term.
constexpr std::int64_t kMaxFrequentShortWordRank = 1000;

// A quote opened on the Russian layout's key needs a Russian reading this
// long to outweigh a mention: short names read as short Russian words.
constexpr std::size_t kMinQuotedWordLetters = 4;

bool isAsciiDigit(char32_t c) {
  return c >= U'0' && c <= U'9';
}

bool allLatinLetters(std::u32string_view codePoints) {
  return !codePoints.empty() && std::all_of(codePoints.begin(), codePoints.end(),
                                            [](char32_t c) { return layout::isLatinLetter(c); });
}

// The letters of a token, one trailing punctuation character aside.
std::u32string_view withoutTrailingPunct(std::u32string_view codePoints) {
  if (codePoints.size() >= 2 && isTrailingPunct(codePoints.back())) codePoints.remove_suffix(1);
  return codePoints;
}

// A number right before, joined (30fps is one word, but 2x after 2) or
// after one space.
bool followsNumber(WordEdges edges) {
  return isAsciiDigit(edges.before) || (edges.before == U' ' && isAsciiDigit(edges.beforeThat));
}

// Only a space stands between the word before and this one: no comma or
// full stop after which a person may go on in the other language.
bool sameClauseAsWordBefore(WordEdges edges) {
  return edges.before == U' ' &&
         (layout::isLatinLetter(edges.beforeThat) || isAsciiDigit(edges.beforeThat));
}

// An item of a list after a comma or a colon, closed by a comma or a
// semicolon itself (ps, in dvi, ps, utf8; tot; in nread, tot;).
bool isListItem(WordEdges edges, std::u32string_view codePoints) {
  const char32_t mark = codePoints.back();
  return (mark == U',' || mark == U';') && edges.before == U' ' &&
         (edges.beforeThat == U',' || edges.beforeThat == U':');
}

}  // namespace

std::optional<CheckResult> judgeTokenInContext(LayerParts& parts, WordEdges edges,
                                               WordForms& forms) {
  LayerContext& context = parts.context;
  const std::u32string_view codePoints = forms.codePoints();
  const std::u32string_view letters = withoutTrailingPunct(codePoints);
  if (!allLatinLetters(letters)) return std::nullopt;
  // A unit symbol after a number stays even where Russian typed on the
  // English layout goes on (dctuj 4 GB is всего 4 GB): a Russian word after
  // a number is no unit's symbol. A lone letter may be a Russian word (5 d).
  if (letters.size() >= kMinUnitLetters && followsNumber(edges) &&
      isUnitSymbol(parts.units, letters)) {
    return context.keep(Language::undecided);
  }
  // Russian typed on the English layout goes on in runs.
  if (context.followsConversionTo(Language::russian)) return std::nullopt;
  // A list of Latin items goes on, whatever their length.
  if (context.followsKept(layout::Script::latin) && isListItem(edges, codePoints)) {
    return context.keep(Language::undecided);
  }
  const bool shortToken = letters.size() <= kMaxShortTokenLetters;
  if (followsNumber(edges) && shortToken && context.language() != Language::russian) {
    return context.keep(Language::undecided);
  }
  if (!context.followsKept(layout::Script::latin) || !sameClauseAsWordBefore(edges)) {
    return std::nullopt;
  }
  if (context.language() != Language::russian) {
    if (shortToken || isAbbreviation(parts.units, letters))
      return context.keep(Language::undecided);
    return std::nullopt;
  }
  // In Russian text, after a Latin term typed on purpose (docker ps), a
  // short token whose reading is a rare Russian word is one more term; a
  // frequent one (Rust yt is Rust не) is the person going on in Russian.
  if (shortToken) {
    const std::string_view reading =
        codePoints.size() > letters.size() ? forms.convertedWithoutLast() : forms.converted();
    const std::int64_t rank = inflectedFormRank(parts.ruDict, reading);
    if (rank == 0 || rank > kMaxFrequentShortWordRank) return context.keep(Language::undecided);
  }
  return std::nullopt;
}

bool isMention(const LayerParts& parts, WordForms& rest) {
  const LayerContext& context = parts.context;
  if (context.followsConversionTo(Language::russian)) return false;
  const std::u32string_view codePoints = rest.codePoints();
  const bool trailing = codePoints.size() >= 2 && isTrailingPunct(codePoints.back());
  const std::u32string_view letters = withoutTrailingPunct(codePoints);
  if (letters.size() < kMinQuotedWordLetters || context.language() == Language::english ||
      context.followsKept(layout::Script::latin)) {
    return true;
  }
  return !parts.ruDict.has(trailing ? rest.convertedWithoutLast() : rest.converted());
}

bool isSignedLanguageName(std::u32string_view codePoints, WordEdges edges) {
  if (codePoints.size() >= 2 && codePoints.size() <= 3 && codePoints.back() == U'#') {
    return allLatinLetters(codePoints.substr(0, codePoints.size() - 1));
  }
  return edges.after == U'+' && codePoints.size() <= 2 && allLatinLetters(codePoints);
}

}  // namespace rules
}  // namespace tavo::detect
