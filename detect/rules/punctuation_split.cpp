#include "detect/rules/punctuation_split.h"

#include <algorithm>

#include "detect/dictionary/tail_rules.h"
#include "detect/lists/dict.h"
#include "detect/rules/capital_evidence.h"
#include "detect/rules/layer_context.h"
#include "detect/rules/model_evidence.h"
#include "detect/rules/short_words.h"
#include "detect/text/lower_case.h"
#include "detect/text/text_split.h"
#include "detect/text/word_shape.h"
#include "layout/layout_conversion.h"
#include "unicode/utf8.h"

namespace tavo::detect {
inline namespace rules {

std::string_view englishCore(std::string_view word) {
  constexpr std::string_view kOpening = "'[`";
  constexpr std::string_view kClosing = ",.;:!?'\"]`";
  if (!word.empty() && kOpening.find(word.front()) != std::string_view::npos) {
    word.remove_prefix(1);
  }
  while (!word.empty() && kClosing.find(word.back()) != std::string_view::npos) {
    word.remove_suffix(1);
  }
  return word;
}

std::size_t ellipsisBytes(std::string_view word) {
  if (word.size() <= 2 || !word.ends_with("..")) return 0;
  const std::size_t dots = word.size() - word.find_last_not_of('.') - 1;
  return dots < word.size() ? dots : 0;
}

CheckResult withClosing(CheckResult result, std::string_view closing) {
  if (result.wrong) {
    if (result.trailing != 0) result.converted.append(utf8::encode(result.trailing));
    result.converted.append(closing);
    result.trailing = 0;
  }
  return result;
}

CheckResult judgeInnerCurlyApostrophe(LayerParts& parts, std::string_view word) {
  std::string straight;
  for (std::size_t start = 0;;) {
    const std::size_t found = word.find(kCurlyApostrophe, start);
    straight.append(word.substr(start, found - start));
    if (found == std::string_view::npos) break;
    straight.push_back('\'');
    start = found + kCurlyApostrophe.size();
  }
  if (layout::detectScript(straight) == layout::Script::latin &&
      parts.enDict.containsWord(lowerSimple(englishCore(straight)))) {
    return parts.context.keep(Language::english);
  }
  return {};
}

std::optional<CheckResult> judgeShiftedLetterKeyAsLetter(LayerParts& parts, std::string_view word,
                                                         std::u32string_view codePoints) {
  const std::string_view rest = word.substr(utf8::decode(word, 0).length);
  if (rest.starts_with('.')) {
    if (std::optional<CheckResult> dotted = judgeDotted(parts, word)) return dotted;
  }
  const std::u32string_view restCodePoints = codePoints.substr(1);
  // The key's capital comes before a small letter ("nj is Это) or before
  // capitals ("NJ is ЭТО); before a capitalised word ("Le) it opens a quote.
  if (isUpperLatin(restCodePoints.front()) && !isAllCapitals(restCodePoints)) return std::nullopt;
  // Among English words a short acronym in brackets (<JHM>) stays too.
  if (parts.context.inEnglishText() && restCodePoints.size() <= kMaxAcronymLetters &&
      isAllCapitals(restCodePoints) &&
      std::all_of(restCodePoints.begin(), restCodePoints.end(), layout::isLatinLetter)) {
    return std::nullopt;
  }
  if (layout::detectScript(rest) == layout::Script::latin && !isCamelCase(codePoints)) {
    std::string text = layout::kEnglishRussian.toOther(word);
    if (parts.ruDict.has(text) && !parts.enDict.containsWord(lowerSimple(rest))) {
      return parts.context.convert(std::move(text), Language::russian);
    }
    const char32_t last = codePoints.back();
    if (codePoints.size() > 2 && isTrailingPunct(last)) {
      std::string prefix = layout::kEnglishRussian.toOther(withoutLastCodePoint(word));
      if (parts.ruDict.has(prefix)) {
        return parts.context.convert(std::move(prefix), Language::russian, trailingSymbol(last));
      }
    }
  }
  return std::nullopt;
}

std::optional<CheckResult> judgeDotted(LayerParts& parts, std::string_view typed) {
  if (!parts.features.punctuationSplit) return std::nullopt;
  // Closing punctuation stays as typed.
  std::string_view word = typed;
  while (!word.empty() && std::string_view(",;:!?").find(word.back()) != std::string_view::npos) {
    word.remove_suffix(1);
  }
  const std::string_view closing = typed.substr(word.size());
  // Initials alone (P.S., i.e.) are as often Latin as not; one piece with
  // full stops after it (jr.,) is a word with its punctuation.
  bool initialsOnly = true;
  std::size_t pieces = 0;
  for (std::size_t start = 0; start <= word.size();) {
    std::size_t end = word.find('.', start);
    if (end == std::string_view::npos) end = word.size();
    const std::size_t length = utf8::countCodePoints(word.substr(start, end - start));
    if (length > 1) initialsOnly = false;
    if (length > 0) ++pieces;
    start = end + 1;
  }
  if (pieces < 2) return std::nullopt;
  if (initialsOnly) return CheckResult{};

  std::string converted;
  bool name = false;
  std::size_t start = 0;
  while (start <= word.size()) {
    std::size_t end = word.find('.', start);
    if (end == std::string_view::npos) end = word.size();
    const std::string_view piece = word.substr(start, end - start);
    const std::u32string pieceCodePoints = utf8::toCodePoints(piece);
    std::string russian = layout::kEnglishRussian.toOther(piece);
    if (!pieceCodePoints.empty()) {
      // Initials and names are capitalised; a small letter after a full
      // stop is a letter ю inside a word (u.uj is гюго).
      if (start > 0 && !isUpperLatin(pieceCodePoints[0])) return std::nullopt;
      // A shifted letter key is a capital initial too ("." is Э.).
      if (pieceCodePoints.size() == 1 && !layout::isLatinLetter(pieceCodePoints[0]) &&
          !(start == 0 && layout::kEnglishRussian.isShiftedLetterKey(pieceCodePoints[0]))) {
        return std::nullopt;
      }
    }
    if (pieceCodePoints.size() >= 2) {
      const std::string lowerPiece = lowerSimple(piece);
      if (parts.enDict.containsWord(lowerPiece)) return parts.context.keep(Language::english);
      const double margin =
          parts.models.margin(utf8::toCodePoints(russian), utf8::toCodePoints(lowerPiece));
      if (!parts.ruDict.has(russian) && !(parts.features.charModel && margin > 0)) {
        return std::nullopt;
      }
      name = true;
    }
    converted.append(russian);
    if (end < word.size()) converted.push_back('.');
    start = end + 1;
  }
  if (!name) return std::nullopt;
  converted.append(closing);
  return parts.context.convert(std::move(converted), Language::russian);
}

namespace {

// Letters before punctuation typed as letters that the models may judge.
constexpr std::size_t kMinModelCoreLetters = 4;

}  // namespace

std::optional<CheckResult> judgePunctuationTypedAsLetters(LayerParts& parts, std::string_view word,
                                                          std::u32string_view codePoints) {
  std::size_t begin = 0;
  std::size_t end = codePoints.size();
  // Only quotes open English words; < and [ rarely do.
  if (codePoints.front() == U'э' || codePoints.front() == U'Э') begin = 1;
  while (end > begin && isPunctuationLetter(codePoints[end - 1])) --end;
  if ((begin == 0 && end == codePoints.size()) || end == begin) return std::nullopt;
  const std::string core = utf8::fromCodePoints(codePoints.substr(begin, end - begin));
  if (end - begin < 2 && parts.context.language() != Language::english) return std::nullopt;
  const std::string lowerEnglish = lowerSimple(layout::kEnglishRussian.toEnglish(core));
  if (!parts.enDict.containsWord(lowerEnglish)) {
    // A name or a rare word before its punctuation (Ызщслб is Spock,): the
    // models judge the letters before it.
    if (!parts.features.charModel || end - begin < kMinModelCoreLetters || parts.ruDict.has(word) ||
        parts.ruDict.has(core) ||
        !modelsPreferEnglish(parts, codePoints.substr(begin, end - begin), lowerEnglish)) {
      return std::nullopt;
    }
    return parts.context.convert(layout::kEnglishRussian.toEnglish(word), Language::english);
  }
  // In English text the English reading wins over a rare Russian word (шею
  // is it., эша is "if) when it is far more frequent.
  const bool englishWins = parts.features.rankOverride &&
                           englishWinsByRank(parts.context, parts.ruDict, parts.enDict,
                                             parts.ruDict.has(word) ? word : core, lowerEnglish);
  if (!englishWins) {
    if (parts.ruDict.has(word) || parts.ruDict.has(core)) return std::nullopt;
    // A Russian word that the list lacks reads well as Russian.
    if (parts.models.russian().score(codePoints) > kModelTypedCeiling) return std::nullopt;
  }
  return parts.context.convert(layout::kEnglishRussian.toEnglish(word), Language::english);
}

bool isEnglishWithPunctuation(const LayerParts& parts, WordForms& word) {
  const std::string_view typed = word.typed();
  const std::u32string_view codePoints = word.codePoints();
  const std::string_view core = englishCore(typed);
  if (core.size() == typed.size() || core.empty()) return false;
  // What englishCore removes is ASCII, which lower-casing keeps and no
  // decoding joins to its neighbours: the lower-cased word holds the
  // lower-cased core between the same bytes.
  const std::size_t opening = static_cast<std::size_t>(core.data() - typed.data());
  const std::size_t closing = typed.size() - opening - core.size();
  const std::string_view lower = word.lower();
  const std::string_view lowerCore = lower.substr(opening, lower.size() - opening - closing);
  const bool abbreviation = parts.features.titles && typed.substr(core.size()).starts_with('.') &&
                            isEnglishAbbreviation(lowerCore);
  if (abbreviation) return true;
  if (!parts.enDict.containsWord(lowerCore)) return false;
  // Unless the key is the last letter of a Russian word (to` is ещё).
  return !(codePoints.size() > 2 && layout::kEnglishRussian.isLetterPunctKey(codePoints.back()) &&
           russianTailIsLetter(parts.ruDict, word.converted(), word.convertedWithoutLast()));
}

bool endsWithLetterKey(const LayerParts& parts, WordForms& word) {
  const std::u32string_view codePoints = word.codePoints();
  const char32_t last = codePoints.back();
  if (!(codePoints.size() > 2 && (last == U'[' || last == U']' || last == U'`') &&
        std::all_of(codePoints.begin(), codePoints.end() - 1, layout::isLatinLetter))) {
    return false;
  }
  // The key is one byte, and lower-casing keeps the Latin letters' length.
  const std::string_view lowerBefore = word.lower().substr(0, word.lower().size() - 1);
  const std::string_view russian = word.converted();
  return !parts.enDict.containsWord(lowerBefore) && parts.ruDict.has(russian) &&
         (!parts.features.capitalEvidence || !isUpperLatin(codePoints[0]) ||
          strongRussianEvidence(parts, word));
}

}  // namespace rules
}  // namespace tavo::detect
