#include "detect/detection_layer.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "detect/capital_evidence.h"
#include "detect/case_slips.h"
#include "detect/code_context.h"
#include "detect/custom_dict.h"
#include "detect/dict.h"
#include "detect/dictionary_rules.h"
#include "detect/key_conversion.h"
#include "detect/keymap.h"
#include "detect/lower_case.h"
#include "detect/punctuation_split.h"
#include "detect/russian_spelling.h"
#include "detect/text_split.h"
#include "detect/word_shape.h"
#include "unicode/utf8.h"

namespace tavo::detect {

DetectionLayer::DetectionLayer(const Dict& ruDict, const Dict& enDict, ModelEvidence models,
                               LayerFeatures features, TechnicalTokens technical,
                               EnglishWords englishWords)
    : models_(models),
      technical_(std::move(technical)),
      englishWords_(std::move(englishWords)),
      parts_{ruDict, enDict, models_, technical_, englishWords_, features, {}} {}

CheckResult DetectionLayer::judge(DictionaryRules& rules, std::string_view word, WordEdges edges) {
  const std::lock_guard lock(mu_);
  if (contextMoved_.exchange(false, std::memory_order_acquire)) parts_.context.forgetPreviousWord();
  edges_ = edges;
  CheckResult result = judgeWord(rules, word);
  // A case slip fixed in the layout typed (hELLO is Hello) is no word typed
  // on the wrong layout: its punctuation keys typed what they show.
  const bool otherLayout =
      result.wrong && keymap::detectScript(result.converted) != keymap::detectScript(word);
  if (otherLayout && parts_.features.punctuationByKeys) {
    convertPunctuationInContext(keys_, parts_.context, word, result);
  }
  parts_.context.noteWord(word, otherLayout);
  return result;
}

void DetectionLayer::setPunctuationKeys(const keymap::PunctuationKeys& keys) {
  const std::lock_guard lock(mu_);
  keys_ = keys;
}

Language DetectionLayer::languageContext() const {
  const std::lock_guard lock(mu_);
  return parts_.context.language();
}

CheckResult DetectionLayer::judgeWord(DictionaryRules& rules, std::string_view word) {
  const LayerFeatures& features = parts_.features;
  const std::u32string codePoints = utf8::toCodePoints(word);
  if (codePoints.empty()) return {};

  // The user's own words come first, exactly as the rules take them.
  if (const std::shared_ptr<const CustomWordSet> custom =
          rules.mayHaveCustomWords() ? rules.customWords() : nullptr;
      custom && !custom->empty() && checkCustom(word, codePoints, *custom, parts_.ruDict).decided) {
    return rules.check(word, codePoints);
  }
  if (isMixedScript(codePoints)) return {};
  if (features.codeContext &&
      isCodeContext(edges_, codePoints, parts_.context.followsKept(keymap::Script::latin))) {
    return {};
  }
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
    if (codePoints.size() > 2 && codePoints[0] == U'@' && keymap::isLatinLetter(codePoints[1])) {
      CheckResult result = judgeWord(rules, word.substr(1));
      if (result.wrong) result.converted = '@' + std::move(result.converted);
      return result;
    }
  }
  if (codePoints.size() > 1 && keymap::isShiftedLetterKey(codePoints[0])) {
    return judgeAfterShiftedLetterKey(rules, word, codePoints);
  }
  switch (keymap::detectScript(word)) {
    case keymap::Script::latin:
      return judgeLatin(rules, word, codePoints);
    case keymap::Script::cyrillic:
      return judgeCyrillic(rules, word, codePoints);
    case keymap::Script::unknown:
      break;
  }
  return rules.check(word, codePoints);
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
      keymap::isLatinLetter(static_cast<unsigned char>(core[0]))) {
    CheckResult result = judgeWord(rules, std::string(core) + ".");
    // The key typed stays until the text says how its punctuation is typed.
    if (result.wrong && result.trailing == U'.') result.trailing = U'/';
    return result;
  }
  return judgeBeforeClosing(rules, word, closingBytes);
}

// Unless the shifted letter key is a letter of the word, it is punctuation
// before it ("ghbdtn is "привет, "hello stays).
CheckResult DetectionLayer::judgeAfterShiftedLetterKey(DictionaryRules& rules,
                                                       std::string_view word,
                                                       std::u32string_view codePoints) {
  if (std::optional<CheckResult> asLetter =
          judgeShiftedLetterKeyAsLetter(parts_, word, codePoints)) {
    return *std::move(asLetter);
  }
  const std::string_view key = word.substr(0, utf8::decode(word, 0).length);
  CheckResult result = judgeWord(rules, word.substr(key.size()));
  if (result.wrong) result.converted.insert(0, key);
  return result;
}

CheckResult DetectionLayer::judgeCyrillic(DictionaryRules& rules, std::string_view word,
                                          std::u32string_view codePoints) {
  const LayerFeatures& features = parts_.features;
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
    CheckResult result = judgeCyrillicCore(rules, withoutLastCodePoint(word),
                                           codePoints.substr(0, codePoints.size() - 1));
    if (result.wrong && result.trailing == 0) result.trailing = codePoints.back();
    return result;
  }
  return judgeCyrillicCore(rules, word, codePoints);
}

CheckResult DetectionLayer::judgeCyrillicCore(DictionaryRules& rules, std::string_view core,
                                              std::u32string_view codePoints) {
  const LayerFeatures& features = parts_.features;
  LayerContext& context = parts_.context;
  if (codePoints.size() == 1) {
    return features.oneLetterWords ? judgeOneLetter(context, codePoints[0]) : CheckResult{};
  }
  if (isCamelCase(codePoints)) return {};

  CheckResult byDictionaries = rules.check(core, codePoints);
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
    if (features.rankOverride && context.language() == Language::english) {
      std::string converted = keymap::russianToQwerty(core);
      if (englishFarMoreFrequent(parts_.ruDict, parts_.enDict, core, lowerSimple(converted))) {
        return context.convert(std::move(converted), Language::english);
      }
    }
    return context.keep(Language::russian);
  }

  std::string converted = keymap::russianToQwerty(core);
  const std::string lowerConverted = lowerSimple(converted);

  if (features.titles && isEnglishTitle(lowerConverted)) {
    return context.convert(std::move(converted), Language::english);
  }
  if (features.charModel && modelsPreferEnglish(parts_, codePoints, lowerConverted)) {
    return context.convert(std::move(converted), Language::english);
  }
  return {};
}

CheckResult DetectionLayer::judgeLatin(DictionaryRules& rules, std::string_view word,
                                       std::u32string_view codePoints) {
  const LayerFeatures& features = parts_.features;
  LayerContext& context = parts_.context;
  const std::size_t n = codePoints.size();
  if (isCamelCase(codePoints)) return context.keep(Language::english);
  const char32_t last = codePoints.back();
  const std::string text = keymap::qwertyToRussian(word);
  const bool listedRussian = parts_.ruDict.containsWord(lowerSimple(text));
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
  // Among English words a rarer English word or a name (ye, Dyer) is one
  // more English word, though it may read as a Russian one.
  if (features.englishWords && context.inEnglishText() &&
      isListedEnglishWord(parts_.englishWords, parts_.enDict, codePoints)) {
    return context.keep(Language::english);
  }
  if (std::find(codePoints.begin(), codePoints.end() - 1, U'.') != codePoints.end() - 1 &&
      !parts_.ruDict.has(text) &&
      !parts_.ruDict.has(keymap::qwertyToRussian(withoutLastCodePoint(word)))) {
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
  if (features.punctuationSplit && !listedRussian &&
      isEnglishWithPunctuation(parts_, word, codePoints)) {
    return context.keep(Language::english);
  }

  if (features.trailingLetters && endsWithLetterKey(parts_, word, codePoints, text)) {
    return context.convert(text, Language::russian);
  }

  // The rules convert a word that reads as no Russian word only through the
  // fuzzy search, or by splitting off its last character.
  const bool prefixPath = n > 2 && isTrailingPunct(last) &&
                          parts_.ruDict.has(keymap::qwertyToRussian(withoutLastCodePoint(word)));
  const bool onlyFuzzyLeft = !prefixPath && !parts_.ruDict.has(text);
  return judgeLatinByRules(rules, word, codePoints, onlyFuzzyLeft);
}

CheckResult DetectionLayer::judgeLatinByRules(DictionaryRules& rules, std::string_view word,
                                              std::u32string_view codePoints, bool onlyFuzzyLeft) {
  const LayerFeatures& features = parts_.features;
  LayerContext& context = parts_.context;
  const std::string lowerWord = lowerSimple(word);
  if (onlyFuzzyLeft) {
    if (parts_.enDict.containsWord(lowerWord)) return context.keep(Language::english);
    if (features.charModel) {
      if (std::optional<CheckResult> byModels = judgeLatinByModels(parts_, word, codePoints)) {
        return *std::move(byModels);
      }
    }
  }

  CheckResult result = rules.check(word, codePoints);
  if (!result.wrong) {
    if (features.englishContext && parts_.enDict.has(word)) context.setLanguage(Language::english);
    return result;
  }
  if (features.russianSpelling && breaksRussianSpelling(utf8::toCodePoints(result.converted))) {
    return {};
  }
  if (features.capitalEvidence && isUpperLatin(codePoints.front()) &&
      !strongRussianEvidence(parts_, result.converted, word)) {
    return {};
  }
  // After a word typed on the Russian layout only a clear case converts.
  if (features.switchEvidence && context.switchedLayoutBefore(keymap::Script::latin) &&
      tooWeakAfterLayoutSwitch(parts_, result.converted, lowerWord)) {
    return {};
  }
  if (features.morphologyCheck && !onlyFuzzyLeft && result.trailing == 0 &&
      unlistedReadingLooksEnglish(parts_, result.converted, lowerWord)) {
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
  result.value =
      std::make_unique<DetectionLayer>(ruDict, enDict, models.value, features,
                                       std::move(technical.value), std::move(englishWords.value));
  return result;
}

}  // namespace tavo::detect
