#include "detect/rules/detection_layer.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "detect/dictionary/custom_dict.h"
#include "detect/dictionary/dictionary_rules.h"
#include "detect/lists/dict.h"
#include "detect/rules/capital_evidence.h"
#include "detect/rules/case_slips.h"
#include "detect/rules/code_context.h"
#include "detect/rules/key_conversion.h"
#include "detect/rules/punctuation_split.h"
#include "detect/rules/russian_spelling.h"
#include "detect/rules/token_context.h"
#include "detect/text/lower_case.h"
#include "detect/text/text_split.h"
#include "detect/text/word_shape.h"
#include "layout/layout_conversion.h"
#include "unicode/utf8.h"

namespace tavo::detect {
inline namespace rules {

DetectionLayer::DetectionLayer(const Dict& ruDict, const Dict& enDict, ModelEvidence models,
                               LayerFeatures features, TechnicalTokens technical,
                               EnglishWords englishWords, UnitTokens units)
    : models_(models),
      technical_(std::move(technical)),
      englishWords_(std::move(englishWords)),
      units_(std::move(units)),
      parts_{ruDict, enDict, models_, technical_, englishWords_, units_, features, {}} {}

namespace {

// The longest word that follows a run of English typed on the Russian
// layout by its context alone.
constexpr std::size_t kMaxShortEnglishRunLetters = 3;

// Latin letters only, as a Cyrillic word's keys read on QWERTY when none
// of them is a punctuation key.
bool isLatinWord(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return layout::isLatinLetter(static_cast<unsigned char>(c));
  });
}

// Every key of the word types a Russian letter on the Russian layout.
bool readsAsRussianLetters(WordForms& forms) {
  const std::u32string_view reading = forms.lowerConvertedCodePoints();
  return !reading.empty() && std::all_of(reading.begin(), reading.end(),
                                         [](char32_t c) { return layout::isRussianLetter(c); });
}

}  // namespace

class DetectionLayer::FormsInUse {
 public:
  explicit FormsInUse(DetectionLayer& layer) : layer_(layer), forms_(layer.beginForms()) {}
  ~FormsInUse() { --layer_.formsInUse_; }
  FormsInUse(const FormsInUse&) = delete;
  FormsInUse& operator=(const FormsInUse&) = delete;

  WordForms& forms() { return forms_; }

 private:
  DetectionLayer& layer_;
  WordForms& forms_;
};

WordForms& DetectionLayer::beginForms() {
  if (formsInUse_ == forms_.size()) forms_.push_back(std::make_unique<WordForms>());
  return *forms_[formsInUse_++];
}

CheckResult DetectionLayer::judge(DictionaryRules& rules, std::string_view word, WordEdges edges) {
  const std::lock_guard lock(mu_);
  if (contextMoved_.exchange(false, std::memory_order_acquire)) parts_.context.forgetPreviousWord();
  edges_ = edges;
  FormsInUse whole(*this);
  WordForms& forms = whole.forms();
  forms.reset(word);
  CheckResult result = judgeWord(rules, forms);
  // A case slip fixed in the layout typed (hELLO is Hello) is no word typed
  // on the wrong layout: its punctuation keys typed what they show.
  const bool otherLayout = result.wrong && layout::detectScript(result.converted) != forms.script();
  if (otherLayout && parts_.features.punctuationByKeys) {
    convertPunctuationInContext(keys_, parts_.context, word, result);
  }
  parts_.context.noteWord(forms.script(), forms.codePoints(), otherLayout);
  return result;
}

void DetectionLayer::convertPunctuationOnRequest(std::string_view word, CheckResult& verdict) {
  const std::lock_guard lock(mu_);
  if (parts_.features.punctuationByKeys) {
    convertPunctuationInContext(keys_, parts_.context, word, verdict);
  }
}

void DetectionLayer::setPunctuationConversion(const layout::PunctuationConversion& keys) {
  const std::lock_guard lock(mu_);
  keys_ = keys;
}

Language DetectionLayer::languageContext() const {
  const std::lock_guard lock(mu_);
  return parts_.context.language();
}

CheckResult DetectionLayer::judgeWord(DictionaryRules& rules, std::string_view word) {
  FormsInUse part(*this);
  part.forms().reset(word);
  return judgeWord(rules, part.forms());
}

CheckResult DetectionLayer::judgeWord(DictionaryRules& rules, WordForms& forms) {
  const LayerFeatures& features = parts_.features;
  const std::string_view word = forms.typed();
  const std::u32string_view codePoints = forms.codePoints();
  if (codePoints.empty()) return {};

  // The user's own words come first, exactly as the rules take them.
  if (const std::shared_ptr<const CustomWordSet> custom =
          rules.mayHaveCustomWords() ? rules.customWords() : nullptr;
      custom && !custom->empty() && checkCustom(word, codePoints, *custom, parts_.ruDict).decided) {
    return rules.check(forms);
  }
  if (forms.mixedScript()) return {};
  if (features.codeContext &&
      isCodeContext(edges_, codePoints, parts_.context.followsKept(layout::Script::latin))) {
    return {};
  }
  if (features.tokenContext && isSignedLanguageName(codePoints, edges_)) return {};
  if (features.caseSlips) {
    if (std::optional<CheckResult> slip = judgeCaseSlip(parts_, codePoints)) return *slip;
  }
  if (codePoints.size() == 1 && features.oneLetterWords) {
    return judgeOneLetter(parts_.context, codePoints[0]);
  }
  if (features.curlyApostrophes && word.find(kCurlyApostrophe) != std::string_view::npos) {
    return judgeWithCurlyApostrophe(rules, word);
  }
  // An ellipsis is never a letter ю: the word is judged without it.
  if (features.punctuationSplit) {
    if (const std::size_t dots = ellipsisBytes(word); dots != 0) {
      return judgeBeforeClosing(rules, word, dots);
    }
  }
  if (features.punctuationByKeys) {
    if (const std::size_t closing = closingKeyBytes(codePoints); closing != 0) {
      return judgeBeforeClosingKeys(rules, word, closing);
    }
    // An opening quote typed on the Russian quote's key.
    if (codePoints.size() > 1 && codePoints[0] == U'@' && layout::isLatinLetter(codePoints[1])) {
      FormsInUse rest(*this);
      rest.forms().reset(word.substr(1));
      if (features.tokenContext && isMention(parts_, rest.forms())) return {};
      CheckResult result = judgeWord(rules, rest.forms());
      if (result.wrong) result.converted = '@' + std::move(result.converted);
      return result;
    }
  }
  if (codePoints.size() > 1 && layout::kEnglishRussian.isShiftedLetterKey(codePoints[0])) {
    return judgeAfterShiftedLetterKey(rules, forms);
  }
  switch (forms.script()) {
    case layout::Script::latin:
      return judgeLatin(rules, forms);
    case layout::Script::cyrillic:
      return judgeCyrillic(rules, forms);
    case layout::Script::unknown:
      break;
  }
  return rules.check(forms);
}

// At the end of a word a typographic apostrophe closes a quotation or a
// possessive (dogs’), and the word is judged without it.
CheckResult DetectionLayer::judgeWithCurlyApostrophe(DictionaryRules& rules,
                                                     std::string_view word) {
  if (word.ends_with(kCurlyApostrophe)) {
    if (word.size() == kCurlyApostrophe.size()) return {};
    return judgeBeforeClosing(rules, word, kCurlyApostrophe.size());
  }
  return judgeInnerCurlyApostrophe(parts_, word);
}

CheckResult DetectionLayer::judgeBeforeClosing(DictionaryRules& rules, std::string_view word,
                                               std::size_t closingBytes) {
  const std::size_t coreBytes = word.size() - closingBytes;
  return withClosing(judgeWord(rules, word.substr(0, coreBytes)), word.substr(coreBytes));
}

// A Latin letter before the Russian full stop's key is an initial or a
// one-letter word with a full stop (V/ is М.), judged as such.
CheckResult DetectionLayer::judgeBeforeClosingKeys(DictionaryRules& rules, std::string_view word,
                                                   std::size_t closingBytes) {
  const std::string_view core = word.substr(0, word.size() - closingBytes);
  if (closingBytes == 1 && word.back() == '/' && core.size() == 1 &&
      layout::isLatinLetter(static_cast<unsigned char>(core[0]))) {
    CheckResult result = judgeWord(rules, std::string(core) + ".");
    // The key typed stays until the text says how its punctuation is typed.
    if (result.wrong && result.trailing == U'.') result.trailing = U'/';
    return result;
  }
  return judgeBeforeClosing(rules, word, closingBytes);
}

// Unless the shifted letter key is a letter of the word, it is punctuation
// before it ("ghbdtn is "привет, "hello stays).
CheckResult DetectionLayer::judgeAfterShiftedLetterKey(DictionaryRules& rules, WordForms& forms) {
  const std::string_view word = forms.typed();
  if (std::optional<CheckResult> asLetter =
          judgeShiftedLetterKeyAsLetter(parts_, word, forms.codePoints())) {
    return *std::move(asLetter);
  }
  const std::string_view key = word.substr(0, utf8::decode(word, 0).length);
  CheckResult result = judgeWord(rules, word.substr(key.size()));
  if (result.wrong) result.converted.insert(0, key);
  return result;
}

CheckResult DetectionLayer::judgeCyrillic(DictionaryRules& rules, WordForms& forms) {
  const LayerFeatures& features = parts_.features;
  const std::string_view word = forms.typed();
  const std::u32string_view codePoints = forms.codePoints();
  if (features.oneLetterWords) {
    if (std::optional<CheckResult> initial = judgeCyrillicInitial(parts_.context, codePoints)) {
      return *std::move(initial);
    }
  }
  if (features.punctuationSplit) {
    if (std::optional<CheckResult> result =
            judgePunctuationTypedAsLetters(parts_, word, codePoints)) {
      return *std::move(result);
    }
  }
  // The word is judged without one trailing punctuation character, which
  // stays after whatever it becomes.
  if (features.punctuationSplit && codePoints.size() >= 2 && isTrailingPunct(codePoints.back())) {
    FormsInUse core(*this);
    core.forms().reset(withoutLastCodePoint(word), codePoints.substr(0, codePoints.size() - 1));
    CheckResult result = judgeCyrillicCore(rules, core.forms());
    if (result.wrong && result.trailing == 0) result.trailing = codePoints.back();
    return result;
  }
  return judgeCyrillicCore(rules, forms);
}

CheckResult DetectionLayer::judgeCyrillicCore(DictionaryRules& rules, WordForms& forms) {
  const LayerFeatures& features = parts_.features;
  const std::string_view core = forms.typed();
  const std::u32string_view codePoints = forms.codePoints();
  LayerContext& context = parts_.context;
  if (codePoints.size() == 1) {
    return features.oneLetterWords ? judgeOneLetter(context, codePoints[0]) : CheckResult{};
  }
  if (isCamelCase(codePoints)) return {};

  CheckResult byDictionaries = rules.check(forms);
  // ем and ру in Russian text are no English words typed on the wrong layout.
  if (byDictionaries.wrong && codePoints.size() <= kMaxAcronymLetters &&
      context.language() == Language::russian) {
    return {};
  }
  if (byDictionaries.wrong) {
    context.setLanguage(Language::english);
    return byDictionaries;
  }
  if (parts_.ruDict.has(core)) {
    // The English reading is computed only where it may win.
    if (features.rankOverride && context.language() == Language::english &&
        englishWinsByRank(context, parts_.ruDict, parts_.enDict, core, forms.lowerConverted())) {
      return context.convert(std::string(forms.converted()), Language::english);
    }
    return context.keep(Language::russian);
  }

  const std::string_view lowerConverted = forms.lowerConverted();
  if (features.titles && isEnglishTitle(lowerConverted)) {
    return context.convert(std::string(forms.converted()), Language::english);
  }
  if (features.charModel &&
      modelsPreferEnglish(parts_, codePoints, forms.lowerConvertedCodePoints())) {
    return context.convert(std::string(forms.converted()), Language::english);
  }
  // While English typed on the Russian layout goes on, a program's or a
  // format's name (луктуд is kernel) is one more word of it.
  if (features.technicalTokens && context.followsConversionTo(Language::english) &&
      isTechnicalToken(parts_.technical, parts_.ruDict, forms.lowerConvertedCodePoints())) {
    return context.convert(std::string(forms.converted()), Language::english);
  }
  // While English typed on the Russian layout goes on, a short word that
  // reads as no Russian word is one more English one (Lao Tse, de Gaulle),
  // too short for the models to tell.
  if (features.charModel && context.followsConversionTo(Language::english) &&
      codePoints.size() <= kMaxShortEnglishRunLetters && isLatinWord(forms.converted())) {
    return context.convert(std::string(forms.converted()), Language::english);
  }
  return {};
}

CheckResult DetectionLayer::judgeLatin(DictionaryRules& rules, WordForms& forms) {
  const LayerFeatures& features = parts_.features;
  LayerContext& context = parts_.context;
  const std::string_view word = forms.typed();
  const std::u32string_view codePoints = forms.codePoints();
  const std::size_t n = codePoints.size();
  if (isCamelCase(codePoints)) return context.keep(Language::english);
  const char32_t last = codePoints.back();
  const std::string_view text = forms.converted();
  const bool listedRussian = parts_.ruDict.containsWord(forms.lowerConverted());
  // A capitalised word right after an initial converted to Russian is the
  // surname, whatever list knows it (C/T/Ktw is С.Е.Лец).
  if (features.oneLetterWords && context.followsRussianInitial() && n >= 2 &&
      isUpperLatin(codePoints.front()) && readsAsRussianLetters(forms)) {
    return context.convert(std::string(text), Language::russian);
  }
  // A program name or an acronym typed among correctly typed words stays;
  // after a word converted to Russian, the same letters are more likely
  // one more Russian word typed on the wrong layout.
  if (features.technicalTokens && !context.followsConversionTo(Language::russian) &&
      isTechnicalToken(parts_.technical, parts_.ruDict, codePoints)) {
    // A token that is an English word (hello) says the text is English,
    // as it would have without the list.
    if (features.englishContext && parts_.enDict.has(word)) return context.keep(Language::english);
    return {};
  }
  if (features.tokenContext) {
    if (std::optional<CheckResult> token = judgeTokenInContext(parts_, edges_, forms)) {
      return *std::move(token);
    }
  }
  // Among English words a rarer English word or a name (ye, Dyer) is one
  // more English word, though it may read as a Russian one.
  if (features.englishWords && context.inEnglishText() &&
      isListedEnglishWord(parts_.englishWords, parts_.enDict, codePoints)) {
    return context.keep(Language::english);
  }
  if (std::find(codePoints.begin(), codePoints.end() - 1, U'.') != codePoints.end() - 1 &&
      !parts_.ruDict.has(text) && !parts_.ruDict.has(forms.convertedWithoutLast())) {
    if (std::optional<CheckResult> dotted = judgeDotted(parts_, word)) return *std::move(dotted);
  }

  // Acronyms (NT, IBM) among English words.
  if (features.capitalEvidence && isAcronym(context, codePoints)) return {};
  if (features.oneLetterWords && n == 2) {
    if (std::optional<CheckResult> result =
            judgeTwoLatinCodePoints(context, codePoints, text, listedRussian)) {
      return *std::move(result);
    }
  }

  // it. and said, stay, and so do 'em, [the and jr.,
  if (features.punctuationSplit && !listedRussian && isEnglishWithPunctuation(parts_, forms)) {
    return context.keep(Language::english);
  }

  if (features.trailingLetters && endsWithLetterKey(parts_, forms)) {
    return context.convert(std::string(text), Language::russian);
  }

  // The rules convert a word that reads as no Russian word only through the
  // fuzzy search, or by splitting off its last character.
  const bool prefixPath =
      n > 2 && isTrailingPunct(last) && parts_.ruDict.has(forms.convertedWithoutLast());
  const bool onlyFuzzyLeft = !prefixPath && !parts_.ruDict.has(text);
  return judgeLatinByRules(rules, forms, onlyFuzzyLeft);
}

CheckResult DetectionLayer::judgeLatinByRules(DictionaryRules& rules, WordForms& forms,
                                              bool onlyFuzzyLeft) {
  const LayerFeatures& features = parts_.features;
  LayerContext& context = parts_.context;
  const std::string_view word = forms.typed();
  const std::u32string_view codePoints = forms.codePoints();
  const std::string_view lowerWord = forms.lower();
  if (onlyFuzzyLeft) {
    if (parts_.enDict.containsWord(lowerWord)) return context.keep(Language::english);
    if (features.charModel) {
      // The models judge the word without a trailing punctuation character,
      // which stays as typed.
      const char32_t last = codePoints.back();
      const bool trailing = codePoints.size() > 2 && isTrailingPunct(last);
      std::optional<FormsInUse> core;
      if (trailing) core.emplace(*this).forms().reset(withoutLastCodePoint(word));
      if (std::optional<CheckResult> byModels = judgeLatinByModels(
              parts_, trailing ? core->forms() : forms, codePoints, trailing ? last : U'\0')) {
        return *std::move(byModels);
      }
    }
  }

  CheckResult result = rules.check(forms);
  if (!result.wrong) {
    // Both readings are words: while Russian typed on the English layout
    // goes on, the Russian one wins when it is the more frequent (herb is
    // руки there).
    if (features.rankOverride && !onlyFuzzyLeft && context.followsConversionTo(Language::russian) &&
        russianWinsByRank(parts_.ruDict, parts_.enDict, forms.converted(), lowerWord)) {
      return context.convert(std::string(forms.converted()), Language::russian);
    }
    if (features.englishContext && parts_.enDict.has(word)) context.setLanguage(Language::english);
    return result;
  }
  // The Russian reading the rules chose is read by the checks below as a
  // word of its own.
  FormsInUse readingInUse(*this);
  WordForms& reading = readingInUse.forms();
  reading.reset(result.converted);
  if (features.russianSpelling && breaksRussianSpelling(reading.codePoints())) return {};
  if (features.capitalEvidence && isUpperLatin(codePoints.front()) &&
      !strongRussianEvidence(parts_, reading, forms)) {
    return {};
  }
  // After a word typed on the Russian layout only a clear case converts.
  if (features.switchEvidence && context.switchedLayoutBefore(layout::Script::latin) &&
      tooWeakAfterLayoutSwitch(parts_, reading, forms)) {
    return {};
  }
  if (features.morphologyCheck && !onlyFuzzyLeft && result.trailing == 0 &&
      unlistedReadingLooksEnglish(parts_, reading, forms)) {
    return {};
  }
  context.setLanguage(Language::russian);
  return result;
}

Result<std::unique_ptr<DetectionLayer>> makeDetectionLayer(const Dict& ruDict, const Dict& enDict,
                                                           LayerFeatures features) {
  Result<std::unique_ptr<DetectionLayer>> result;
  Result<ModelEvidence> models = loadModelEvidence();
  if (models.failed()) {
    result.error = models.error;
    return result;
  }
  // Without these lists the layer works as before, so a build without
  // them still runs.
  Result<TechnicalTokens> technical = loadTechnicalTokens();
  Result<EnglishWords> englishWords = loadEnglishWords();
  Result<UnitTokens> units = loadUnitTokens();
  result.value = std::make_unique<DetectionLayer>(
      ruDict, enDict, models.value, features, std::move(technical.value),
      std::move(englishWords.value), std::move(units.value));
  return result;
}

}  // namespace rules
}  // namespace tavo::detect
