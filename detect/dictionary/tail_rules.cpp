#include "detect/dictionary/tail_rules.h"

#include <span>
#include <string>

#include "detect/lists/dict.h"
#include "detect/text/lower_case.h"
#include "detect/text/text_split.h"
#include "layout/layout_conversion.h"
#include "unicode/utf8.h"

namespace tavo::detect {
inline namespace dictionary {

namespace {

using namespace std::string_view_literals;

// A letter typed with a punctuation key ends the word; the dictionary forms
// worth trying for each such ending, in order.
struct LemmaSuffix {
  std::string_view ending;
  std::span<const std::string_view> replacements;
};

constexpr std::string_view kAfterAyu[] = {"ать"sv};
constexpr std::string_view kAfterYayu[] = {"ять"sv};
constexpr std::string_view kAfterUyu[] = {"овать"sv, "евать"sv, "ть"sv};
constexpr std::string_view kAfterYyu[] = {"ья"sv, "ь"sv};
constexpr std::string_view kAfterIyu[] = {"ия"sv, "ий"sv};
constexpr std::string_view kAfterYu[] = {"ить"sv, "еть"sv, "ать"sv, "ять"sv, "ть"sv, "я"sv};
constexpr std::string_view kAfterB[] = {"ба"sv, "бы"sv};
constexpr std::string_view kAfterZh[] = {"жа"sv, "жи"sv};

constexpr LemmaSuffix kLemmaSuffixes[] = {
    {"аю"sv, kAfterAyu}, {"яю"sv, kAfterYayu}, {"ую"sv, kAfterUyu},
    {"ью"sv, kAfterYyu}, {"ию"sv, kAfterIyu},  {"ю"sv, kAfterYu},
    {"б"sv, kAfterB},    {"ж"sv, kAfterZh},    {"э"sv, {}},
};

constexpr std::size_t kMinLemmaStemCodePoints = 2;
// The prefix must be this many times as frequent as the full word's
// dictionary form for the tail to count as punctuation.
constexpr std::int64_t kPunctuationRankRatio = 20;

}  // namespace

std::int64_t lemmaRank(const Dict& ruDict, std::string_view word) {
  // Kept by the thread from word to word, so that a word's forms cost no
  // allocation once the buffers have grown.
  thread_local std::string lower;
  thread_local std::string form;
  assignLowerSimple(lower, word);
  if (const std::int64_t own = ruDict.rank(lower); own != 0) return own;

  std::int64_t best = 0;
  for (const LemmaSuffix& suffix : kLemmaSuffixes) {
    if (!std::string_view(lower).ends_with(suffix.ending)) continue;
    const std::string_view stem =
        std::string_view(lower).substr(0, lower.size() - suffix.ending.size());
    if (utf8::countCodePoints(stem) < kMinLemmaStemCodePoints) continue;
    for (const std::string_view replacement : suffix.replacements) {
      form.assign(stem);
      form.append(replacement);
      const std::int64_t r = ruDict.rank(form);
      if (r != 0 && (best == 0 || r < best)) best = r;
    }
  }
  return best;
}

namespace {

// Inflectional endings of Russian nouns, adjectives and verbs, longest
// first: the longest one a word ends with is taken off.
constexpr std::string_view kInflectionEndings[] = {
    "ями"sv, "ами"sv, "ого"sv, "его"sv, "ому"sv, "ему"sv, "ыми"sv, "ими"sv, "ила"sv,
    "или"sv, "ало"sv, "ала"sv, "али"sv, "ела"sv, "ели"sv, "ешь"sv, "ишь"sv, "ая"sv,
    "яя"sv,  "ое"sv,  "ее"sv,  "ые"sv,  "ие"sv,  "ую"sv,  "юю"sv,  "ой"sv,  "ей"sv,
    "ом"sv,  "ем"sv,  "ах"sv,  "ях"sv,  "ам"sv,  "ям"sv,  "ов"sv,  "ев"sv,  "ил"sv,
    "ал"sv,  "ел"sv,  "ят"sv,  "ит"sv,  "ут"sv,  "ют"sv,  "ет"sv,  "у"sv,   "ю"sv,
    "а"sv,   "я"sv,   "ы"sv,   "и"sv,   "е"sv,   "о"sv,
};
// The endings of dictionary forms put after what is left.
constexpr std::string_view kDictionaryFormEndings[] = {
    ""sv,    "а"sv,   "я"sv,   "о"sv,    "е"sv,     "ь"sv,     "й"sv,
    "ы"sv,   "и"sv,   "ый"sv,  "ий"sv,   "ой"sv,    "ать"sv,   "ять"sv,
    "ить"sv, "еть"sv, "уть"sv, "ться"sv, "аться"sv, "иться"sv, "ти"sv,
};

}  // namespace

std::int64_t inflectedFormRank(const Dict& ruDict, std::string_view word) {
  if (const std::int64_t rank = lemmaRank(ruDict, word); rank != 0) return rank;
  thread_local std::string lower;
  thread_local std::string form;
  assignLowerSimple(lower, word);
  std::string_view stem = lower;
  for (const std::string_view ending : kInflectionEndings) {
    if (stem.ends_with(ending)) {
      stem.remove_suffix(ending.size());
      break;
    }
  }
  if (utf8::countCodePoints(stem) < kMinLemmaStemCodePoints) return 0;
  std::int64_t best = 0;
  for (const std::string_view ending : kDictionaryFormEndings) {
    form.assign(stem);
    form.append(ending);
    const std::int64_t r = ruDict.rank(form);
    if (r != 0 && (best == 0 || r < best)) best = r;
  }
  return best;
}

bool tailIsPunctuation(const Dict& ruDict, std::string_view full, std::string_view prefix) {
  // As in lemmaRank, which has buffers of its own.
  thread_local std::string lower;
  assignLowerSimple(lower, full);
  if (ruDict.containsWord(lower)) return false;
  const std::int64_t fullRank = lemmaRank(ruDict, full);
  if (fullRank == 0) return true;
  assignLowerSimple(lower, prefix);
  const std::int64_t prefixRank = ruDict.rank(lower);
  return prefixRank != 0 && prefixRank * kPunctuationRankRatio < fullRank;
}

bool qwertyTailIsLetter(const Dict& ruDict, std::string_view qwertyWord) {
  const std::string full = layout::kEnglishRussian.toOther(qwertyWord);
  if (!ruDict.has(full)) return false;
  const std::string prefix = layout::kEnglishRussian.toOther(withoutLastCodePoint(qwertyWord));
  return !tailIsPunctuation(ruDict, full, prefix);
}

bool russianTailIsLetter(const Dict& ruDict, std::string_view full, std::string_view prefix) {
  return ruDict.has(full) && !tailIsPunctuation(ruDict, full, prefix);
}

}  // namespace dictionary
}  // namespace tavo::detect
