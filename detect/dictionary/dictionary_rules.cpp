#include "detect/dictionary/dictionary_rules.h"

#include <algorithm>
#include <atomic>
#include <optional>

#include "base/logging.h"
#include "detect/dictionary/tail_rules.h"
#include "detect/lists/dict.h"
#include "layout/layout_conversion.h"
#include "unicode/utf8.h"

namespace tavo::detect {
inline namespace dictionary {

namespace {

using namespace std::string_view_literals;

// Short words that count as Russian whatever the dictionary says.
constexpr std::string_view kRuExtraWords[] = {
    "об"sv, "идя"sv, "чо"sv, "оке"sv, "во"sv, "со"sv, "ко"sv, "надо"sv,
};

bool isRuExtraWord(std::string_view lowerWord) {
  return std::find(std::begin(kRuExtraWords), std::end(kRuExtraWords), lowerWord) !=
         std::end(kRuExtraWords);
}

bool isRepeatedLetter(std::u32string_view codePoints) {
  return std::all_of(codePoints.begin(), codePoints.end(),
                     [&](char32_t c) { return c == codePoints.front(); });
}

// A conversion to Russian from a fuzzy match needs a word of this many code
// points; shorter words have too many neighbours at one edit.
constexpr std::size_t kMinFuzzyCodePoints = 6;
// The trailing-character paths need a word of more than this many code points.
constexpr std::size_t kMaxWordWithoutTrailing = 2;

void logFix(std::string_view label, std::string_view typed, std::string_view converted) {
  if (!logging::verboseEnabled()) return;
  logging::vlog("{}: {} \u2192 {}", label, utf8::quote(typed), utf8::quote(converted));
}

}  // namespace

DictionaryRules::DictionaryRules(const Dict& ruDict, const Dict& enDict)
    : ruDict_(ruDict), enDict_(enDict) {}

void DictionaryRules::setCustomWords(std::shared_ptr<const CustomWordSet> words) {
  const bool published = words && !words->empty();
  std::atomic_store(&custom_, std::move(words));
  customPublished_.store(published, std::memory_order_release);
}

std::shared_ptr<const CustomWordSet> DictionaryRules::customWords() const {
  return std::atomic_load(&custom_);
}

Language DictionaryRules::languageContext() const {
  const std::lock_guard lock(mu_);
  if (!initialized_) return Language::undecided;
  return lastLangRu_ ? Language::russian : Language::english;
}

void DictionaryRules::markLang(bool russian) {
  lastLangRu_ = russian;
  initialized_ = true;
}

CheckResult DictionaryRules::check(std::string_view word) {
  const std::lock_guard lock(mu_);
  forms_.reset(word);
  return checkForms(forms_);
}

CheckResult DictionaryRules::check(std::string_view word, std::u32string_view codePoints) {
  const std::lock_guard lock(mu_);
  forms_.reset(word, codePoints);
  return checkForms(forms_);
}

CheckResult DictionaryRules::check(WordForms& forms) {
  const std::lock_guard lock(mu_);
  return checkForms(forms);
}

CheckResult DictionaryRules::checkForms(WordForms& forms) {
  const std::string_view word = forms.typed();
  const std::u32string_view codePoints = forms.codePoints();

  // One snapshot of the custom words for the whole check.
  if (const std::shared_ptr<const CustomWordSet> custom =
          mayHaveCustomWords() ? std::atomic_load(&custom_) : nullptr;
      custom && !custom->empty()) {
    CustomVerdict verdict = checkCustom(word, codePoints, *custom, ruDict_);
    if (verdict.decided) {
      if (verdict.markRussian) markLang(*verdict.markRussian);
      return {verdict.wrong, std::move(verdict.converted), verdict.trailing};
    }
  }

  if (codePoints.empty()) return {};
  if (codePoints.size() == 1) return checkOneCodePoint(codePoints.front());
  if (isRepeatedLetter(codePoints)) return {};
  switch (forms.script()) {
    case layout::Script::latin:
      return checkLatin(forms);
    case layout::Script::cyrillic:
      return checkCyrillic(forms);
    case layout::Script::unknown:
      break;
  }
  return {};
}

// Only one-letter words read the language context: in English text a lone
// c or b (vitamin c, plan b) stays as typed.
CheckResult DictionaryRules::checkOneCodePoint(char32_t c) {
  const char32_t russian = layout::kEnglishRussian.oneLetterWord(c);
  if (russian == 0 || (initialized_ && !lastLangRu_)) return {};
  markLang(true);
  return {true, utf8::encode(russian)};
}

// A word on the English layout that may have been meant as Russian.
CheckResult DictionaryRules::checkLatin(WordForms& forms) {
  if (isEnglishWithTrailingPunct(forms)) return {};

  const std::string_view word = forms.typed();
  const std::u32string_view codePoints = forms.codePoints();
  const std::size_t n = codePoints.size();
  const std::string_view text = forms.converted();

  if (n > kMaxWordWithoutTrailing) {
    const char32_t last = codePoints.back();
    const std::string_view prefix = forms.convertedWithoutLast();
    // Evaluated at most once, and only when a path needs it.
    std::optional<bool> prefixIsRussian;
    const auto isRussianPrefix = [&] {
      if (!prefixIsRussian) prefixIsRussian = ruDict_.has(prefix);
      return *prefixIsRussian;
    };
    const auto convertWithTrailing = [&](char32_t trailing) -> CheckResult {
      markLang(true);
      return {true, std::string(prefix), trailing};
    };
    if (const char32_t symbol = layout::kEnglishRussian.shiftedDigitSymbol(last); symbol != 0) {
      if (isRussianPrefix()) return convertWithTrailing(symbol);
    } else if (layout::isKeptPunct(last)) {
      if (isRussianPrefix()) return convertWithTrailing(last);
    } else if (layout::kEnglishRussian.isLetterPunctKey(last)) {
      if (isRussianPrefix() && tailIsPunctuation(ruDict_, text, prefix)) {
        return convertWithTrailing(last);
      }
    }
  }

  const bool russian = ruDict_.has(text) || isRuExtraWord(forms.lowerConverted());
  const bool english = enDict_.containsWord(forms.lower());
  if (russian) {
    // Both readings are words: leave the word and the context alone.
    if (english) return {};
    markLang(true);
    logFix("Fix", word, text);
    return {true, std::string(text)};
  }
  if (n < kMinFuzzyCodePoints || english || !ruDict_.hasWordAtOneEdit(text)) return {};
  markLang(true);
  logFix("Fix (fuzzy)", word, text);
  // The fuzzy match is only evidence that Russian was meant; the plain
  // conversion is what gets typed.
  return {true, std::string(text)};
}

// An English word followed by a punctuation key (this, there.) is English
// as typed, unless that key is the last letter of a Russian word (to` is
// ещё when the list says so).
bool DictionaryRules::isEnglishWithTrailingPunct(WordForms& forms) const {
  const std::u32string_view codePoints = forms.codePoints();
  if (codePoints.size() <= kMaxWordWithoutTrailing) return false;
  const char32_t last = codePoints.back();
  const bool layoutPunct = layout::kEnglishRussian.isLetterPunctKey(last);
  if (!layoutPunct && !layout::isKeptPunct(last) &&
      !layout::kEnglishRussian.isShiftedDigitKey(last))
    return false;
  // The key is one ASCII byte, lower-cased to itself and joined to no
  // neighbour by decoding: the word before it lower-cased is the lower case
  // of the word without its last byte.
  const std::string_view lower = forms.lower();
  if (!enDict_.containsWord(lower.substr(0, lower.size() - 1))) return false;
  return !(layoutPunct &&
           russianTailIsLetter(ruDict_, forms.converted(), forms.convertedWithoutLast()));
}

// A word on the Russian layout that may have been meant as English.
CheckResult DictionaryRules::checkCyrillic(WordForms& forms) {
  if (ruDict_.has(forms.typed()) || isRuExtraWord(forms.lower())) {
    markLang(true);
    return {};
  }
  const std::string_view converted = forms.converted();
  if (!enDict_.has(converted)) return {};
  markLang(false);
  return {true, std::string(converted)};
}

}  // namespace dictionary
}  // namespace tavo::detect
