#include "detect/detection_layer.h"

#include <algorithm>
#include <optional>
#include <string>

#include "detect/capital_evidence.h"
#include "detect/custom_dict.h"
#include "detect/dict.h"
#include "detect/dictionary_rules.h"
#include "detect/keymap.h"
#include "detect/lower_case.h"
#include "detect/model_evidence.h"
#include "detect/short_words.h"
#include "detect/tail_rules.h"
#include "detect/text_split.h"
#include "detect/word_shape.h"
#include "unicode/utf8.h"

namespace tavo::detect {

namespace {

// U+2019 RIGHT SINGLE QUOTATION MARK, which editors print for the apostrophe.
inline constexpr std::string_view kCurlyApostrophe = "\u2019";

// The word without one opening ' [ ` and without its closing punctuation,
// for the test whether it is an English word as typed.
std::string_view englishCore(std::string_view word);

// The bytes of the ellipsis (two or more full stops) that ends word after
// something else; 0 when none.
std::size_t ellipsisBytes(std::string_view word);

// The result for a word judged without its closing characters (an
// ellipsis, a closing apostrophe): a conversion gets them back after its
// own trailing character.
CheckResult withClosing(CheckResult result, std::string_view closing);

// No key of either layout types a typographic apostrophe: editors print it.
// Inside a word it makes an English contraction (don’t, it’s) or a name
// (O’Brien), never a word typed on the wrong layout: an English word stays
// English, anything else stays as typed.
CheckResult judgeInnerCurlyApostrophe(LayerParts& parts, std::string_view word);

// A word that starts with " : < > { } or ~, which the Russian layout types
// as Э Ж Б Ю Х Ъ Ё: "nj is Это when that makes a Russian word, with or
// without a trailing punctuation character. nullopt when the key is
// punctuation before the rest of the word.
std::optional<CheckResult> judgeShiftedLetterKeyAsLetter(LayerParts& parts, std::string_view word,
                                                         std::u32string_view codePoints);

// Words joined by full stops that are no word together: initials and a
// name (f.rheukjd is а.круглов), or a host name (www.example.com), which
// stays when any piece looks English. nullopt when word is none of these.
std::optional<CheckResult> judgeDotted(LayerParts& parts, std::string_view word);

// English typed on the Russian layout with its punctuation: . , ; : ' " [ ]
// < > arrive as ю б ж Ж э Э х ъ Б Ю (нщгю is you., эш is "i). An English
// word inside such letters converts whole when the Cyrillic word is no
// Russian word; шею (it.) stays, it is one.
std::optional<CheckResult> judgePunctuationTypedAsLetters(LayerParts& parts, std::string_view word,
                                                          std::u32string_view codePoints);

// A Latin word that is an English word before its punctuation (it., said,
// 'em, [the) or an abbreviation before its full stop (jr.), unless the
// punctuation key is the last letter of a Russian word (to` is ещё).
bool isEnglishWithPunctuation(const LayerParts& parts, std::string_view word,
                              std::u32string_view codePoints);

// A Latin word ending in [ ] or `, which the Russian layout types as х ъ ё:
// kept as the last letter when the whole reads as a Russian word (yb[ is
// них) and the letters before the key are no English word. russian is the
// word's Russian reading.
bool endsWithLetterKey(const LayerParts& parts, std::string_view word,
                       std::u32string_view codePoints, std::string_view russian);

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
  if (keymap::detectScript(straight) == keymap::Script::latin &&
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
  if (keymap::detectScript(rest) == keymap::Script::latin && !isCamelCase(codePoints)) {
    std::string text = keymap::QWERTYToRussian(word);
    if (parts.ruDict.Has(text) && !parts.enDict.containsWord(lowerSimple(rest))) {
      return parts.context.convert(std::move(text), Language::russian);
    }
    const char32_t last = codePoints.back();
    if (codePoints.size() > 2 && isTrailingPunct(last)) {
      std::string prefix = keymap::QWERTYToRussian(withoutLastCodePoint(word));
      if (parts.ruDict.Has(prefix)) {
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
    std::string russian = keymap::QWERTYToRussian(piece);
    if (!pieceCodePoints.empty()) {
      // Initials and names are capitalised; a small letter after a full
      // stop is a letter ю inside a word (u.uj is гюго).
      if (start > 0 && !isUpperLatin(pieceCodePoints[0])) return std::nullopt;
      // A shifted letter key is a capital initial too ("." is Э.).
      if (pieceCodePoints.size() == 1 && !keymap::isLatinLetter(pieceCodePoints[0]) &&
          !(start == 0 && keymap::isShiftedLetterKey(pieceCodePoints[0]))) {
        return std::nullopt;
      }
    }
    if (pieceCodePoints.size() >= 2) {
      const std::string lowerPiece = lowerSimple(piece);
      if (parts.enDict.containsWord(lowerPiece)) return parts.context.keep(Language::english);
      const double margin =
          parts.models.margin(utf8::toCodePoints(russian), utf8::toCodePoints(lowerPiece));
      if (!parts.ruDict.Has(russian) && !(parts.features.charModel && margin > 0)) {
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
  if (!parts.enDict.containsWord(lowerSimple(keymap::RussianToQWERTY(core)))) return std::nullopt;
  if (parts.ruDict.Has(word) || parts.ruDict.Has(core)) return std::nullopt;
  // A Russian word that the list lacks (шею) reads well as Russian.
  if (parts.models.russian().score(codePoints) > kModelTypedCeiling) return std::nullopt;
  return parts.context.convert(keymap::RussianToQWERTY(word), Language::english);
}

bool isEnglishWithPunctuation(const LayerParts& parts, std::string_view word,
                              std::u32string_view codePoints) {
  const std::string_view core = englishCore(word);
  if (core.size() == word.size() || core.empty()) return false;
  const std::string lowerCore = lowerSimple(core);
  const bool abbreviation = parts.features.titles && word.substr(core.size()).starts_with('.') &&
                            isEnglishAbbreviation(lowerCore);
  // Unless the key is the last letter of a Russian word (to` is ещё).
  const bool tailIsLetter = codePoints.size() > 2 && keymap::isLayoutPunctKey(codePoints.back()) &&
                            qwertyTailIsLetter(parts.ruDict, word);
  return abbreviation || (parts.enDict.containsWord(lowerCore) && !tailIsLetter);
}

bool endsWithLetterKey(const LayerParts& parts, std::string_view word,
                       std::u32string_view codePoints, std::string_view russian) {
  const char32_t last = codePoints.back();
  return codePoints.size() > 2 && (last == U'[' || last == U']' || last == U'`') &&
         std::all_of(codePoints.begin(), codePoints.end() - 1, keymap::isLatinLetter) &&
         !parts.enDict.containsWord(lowerSimple(withoutLastCodePoint(word))) &&
         parts.ruDict.Has(russian) &&
         (!parts.features.capitalEvidence || !isUpperLatin(codePoints[0]) ||
          strongRussianEvidence(parts, russian, word));
}

}  // namespace

DetectionLayer::DetectionLayer(const Dict& ruDict, const Dict& enDict, ModelEvidence models,
                               LayerFeatures features)
    : models_(models), parts_{ruDict, enDict, models_, features, {}} {}

CheckResult DetectionLayer::judge(DictionaryRules& rules, std::string_view word) {
  const std::lock_guard lock(mu_);
  CheckResult result = judgeWord(rules, word);
  parts_.context.noteWord(word, result.wrong);
  return result;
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
  if (const std::shared_ptr<const CustomWordSet> custom = rules.customWords();
      custom && !custom->empty() && checkCustom(word, codePoints, *custom, parts_.ruDict).decided) {
    return rules.check(word);
  }
  if (isMixedScript(codePoints)) return {};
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
  return rules.check(word);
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

  CheckResult byDictionaries = rules.check(core);
  // ем and ру in Russian text are no English words typed on the wrong layout.
  if (byDictionaries.wrong && codePoints.size() <= kMaxAcronymLetters &&
      context.language() == Language::russian) {
    return {};
  }
  if (byDictionaries.wrong) {
    context.setLanguage(Language::english);
    return byDictionaries;
  }
  std::string converted = keymap::RussianToQWERTY(core);
  const std::string lowerConverted = lowerSimple(converted);

  if (parts_.ruDict.Has(core)) {
    if (features.rankOverride && context.language() == Language::english &&
        englishFarMoreFrequent(parts_.ruDict, parts_.enDict, core, lowerConverted)) {
      return context.convert(std::move(converted), Language::english);
    }
    return context.keep(Language::russian);
  }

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
  const std::string text = keymap::QWERTYToRussian(word);
  const bool listedRussian = parts_.ruDict.containsWord(lowerSimple(text));
  if (std::find(codePoints.begin(), codePoints.end() - 1, U'.') != codePoints.end() - 1 &&
      !parts_.ruDict.Has(text) &&
      !parts_.ruDict.Has(keymap::QWERTYToRussian(withoutLastCodePoint(word)))) {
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
                          parts_.ruDict.Has(keymap::QWERTYToRussian(withoutLastCodePoint(word)));
  const bool onlyFuzzyLeft = !prefixPath && !parts_.ruDict.Has(text);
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

  CheckResult result = rules.check(word);
  if (!result.wrong) {
    if (features.englishContext && parts_.enDict.Has(word)) context.setLanguage(Language::english);
    return result;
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
  result.value = std::make_unique<DetectionLayer>(ruDict, enDict, models.value, features);
  return result;
}

}  // namespace tavo::detect
