#include "detect/rules/layer_context.h"

#include <algorithm>
#include <cstdint>

#include "detect/dictionary/tail_rules.h"
#include "detect/lists/dict.h"
#include "detect/text/word_shape.h"
#include "unicode/utf8.h"

namespace tavo::detect {
inline namespace rules {

namespace {

// The English word must be this many times more frequent; while English
// typed on the Russian layout goes on, more frequent at all.
constexpr std::int64_t kRankOverrideRatio = 10;
constexpr std::int64_t kRankOverrideRatioInRun = 1;
// The rank of a Russian word whose dictionary form has no rank.
constexpr std::int64_t kUnrankedRussian = 200'000;
// How far the evidence of punctuation typing saturates either way.
constexpr int kMaxPunctuationEvidence = 4;
// Longer runs of English words say no more.
constexpr int kMaxEnglishRun = 8;

}  // namespace

CheckResult LayerContext::convert(std::string text, Language to, char32_t trailing) {
  language_ = to;
  return {true, std::move(text), trailing};
}

CheckResult LayerContext::keep(Language as) {
  if (as != Language::undecided) language_ = as;
  return {};
}

void LayerContext::notePunctuationTyping(PunctuationTyping shown) {
  punctuationEvidence_ += shown == PunctuationTyping::byKeys ? 1 : -1;
  punctuationEvidence_ =
      std::clamp(punctuationEvidence_, -kMaxPunctuationEvidence, kMaxPunctuationEvidence);
}

bool LayerContext::continuesWrongLayout(Language meant) const {
  // A word kept as typed on the same layout says that layout is meant
  // there (a, b in code is no Russian и).
  const layout::Script typed =
      meant == Language::russian ? layout::Script::latin : layout::Script::cyrillic;
  if (followsKept(typed)) return false;
  if (language_ == Language::undecided) return true;
  // After the text moved (a Tab, a click) no word stands before this one:
  // the language the text has shown decides.
  return language_ == meant && (previousConverted_ || nothingBefore());
}

bool LayerContext::switchedLayoutBefore(layout::Script typed) const {
  return previousScript_ != layout::Script::unknown && previousScript_ != typed;
}

void LayerContext::noteWord(layout::Script script, std::u32string_view codePoints, bool converted) {
  if (script != layout::Script::unknown) {
    previousScript_ = script;
    previousConverted_ = converted;
    const char32_t first = codePoints.front();
    previousCapitalised_ = isUpperLatin(first) || isUpperRussian(first);
    previousInitial_ = converted && language_ == Language::russian && codePoints.size() == 2 &&
                       isUpperLatin(first) && (codePoints[1] == U'.' || codePoints[1] == U'/');
    const bool keptEnglish =
        script == layout::Script::latin && !converted && language_ == Language::english;
    englishRun_ = keptEnglish ? std::min(englishRun_ + 1, kMaxEnglishRun) : 0;
  }
}

void LayerContext::forgetPreviousWord() {
  previousScript_ = layout::Script::unknown;
  previousConverted_ = false;
  previousCapitalised_ = false;
  previousInitial_ = false;
}

bool russianWinsByRank(const Dict& ruDict, const Dict& enDict, std::string_view russian,
                       std::string_view lowerEnglish) {
  const std::int64_t russianRank = inflectedFormRank(ruDict, russian);
  if (russianRank == 0) return false;
  const std::int64_t englishRank = enDict.rank(lowerEnglish);
  return englishRank == 0 || russianRank * kRankOverrideRatioInRun < englishRank;
}

bool englishWinsByRank(const LayerContext& context, const Dict& ruDict, const Dict& enDict,
                       std::string_view russian, std::string_view lowerEnglish) {
  if (context.language() != Language::english || context.followsKept(layout::Script::latin)) {
    return false;
  }
  const std::int64_t englishRank = enDict.rank(lowerEnglish);
  if (englishRank <= 0) return false;
  std::int64_t russianRank = inflectedFormRank(ruDict, russian);
  if (russianRank == 0) russianRank = kUnrankedRussian;
  const std::int64_t ratio =
      context.followsConversionTo(Language::english) ? kRankOverrideRatioInRun : kRankOverrideRatio;
  return englishRank * ratio < russianRank;
}

}  // namespace rules
}  // namespace tavo::detect
