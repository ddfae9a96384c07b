#include "detect/detection_layer.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "detect/custom_dict.h"
#include "detect/dict.h"
#include "detect/dictionary_rules.h"
#include "detect/keymap.h"
#include "detect/lower_case.h"
#include "detect/tail_rules.h"
#include "detect/text_split.h"
#include "unicode/utf8.h"

namespace tavo::detect {

namespace {

using namespace std::string_view_literals;

// The character models judge only words with at least this many letters:
// shorter ones read plausibly in both languages.
constexpr std::size_t kMinModelLettersCyrillic = 3;
constexpr std::size_t kMinModelLettersLatin = 4;
// A reading must score this much better (mean log10 per letter) than the
// reading typed; more when the previous word went the other way.
constexpr double kModelMargin = 0.6;
constexpr double kModelMarginAgainstContext = 1.4;
// ... and the reading typed must itself be this unlikely.
constexpr double kModelTypedCeiling = -1.6;
// All-capital words this short are acronyms (NT, IBM) unless the text
// around them is typed on the wrong layout.
constexpr std::size_t kMaxAcronymLetters = 3;
// An all-capital word needs this many letters before the character models
// may vouch for it.
constexpr std::size_t kMinAllCapitalsForModel = 5;
// Rank override: the English word must be this many times more frequent.
constexpr std::int64_t kRankOverrideRatio = 10;
// The rank of a Russian word whose dictionary form has no rank.
constexpr std::int64_t kUnrankedRussian = 200'000;

// English titles typed on the Russian layout; their Russian readings (ьк,
// ьку, вк, ые, ьы) are no words. vs, co, jr and inc are left out: мы, со, ок
// and шт are.
constexpr std::string_view kTitles[] = {"mr"sv, "mrs"sv, "dr"sv, "st"sv, "ms"sv};
// Abbreviations that stay English before a full stop (vs. is not мы.).
constexpr std::string_view kAbbreviations[] = {"vs"sv, "etc"sv, "inc"sv, "jr"sv,  "sr"sv,
                                               "co"sv, "ltd"sv, "mr"sv,  "mrs"sv, "dr"sv,
                                               "st"sv, "ms"sv,  "no"sv,  "vol"sv, "ch"sv};

// U+2019 RIGHT SINGLE QUOTATION MARK, which editors print for the apostrophe.
constexpr std::string_view kCurlyApostrophe = "\u2019";

// English one-letter words typed on the Russian layout (a, A, I).
constexpr char32_t kEnglishOneLetterWords[] = {U'ф', U'Ф', U'Ш'};
// The Russian one-letter words, which stay Russian in any context.
constexpr std::u32string_view kRussianOneLetterWords = U"ивясакуоИВЯСАКУО";

bool contains(std::span<const std::string_view> list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

using keymap::isLatinLetter;
using keymap::isShiftedLetterKey;
bool isUpperLatin(char32_t c) {
  return c >= U'A' && c <= U'Z';
}
bool isUpperRussian(char32_t c) {
  return (c >= U'А' && c <= U'Я') || c == U'Ё';
}
bool isUpper(char32_t c) {
  return isUpperLatin(c) || isUpperRussian(c);
}
bool isLower(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'а' && c <= U'я') || c == U'ё';
}

bool hasDigit(std::u32string_view codePoints) {
  return std::any_of(codePoints.begin(), codePoints.end(),
                     [](char32_t c) { return c >= U'0' && c <= U'9'; });
}

bool isMixedScript(std::u32string_view codePoints) {
  const bool latin = std::any_of(codePoints.begin(), codePoints.end(), isLatinLetter);
  const bool russian = std::any_of(codePoints.begin(), codePoints.end(), keymap::isRussianLetter);
  return latin && russian;
}

// A capital after a small letter (iPhone, getValue, ЖЖурнал): a name made
// on purpose, never a word typed on the wrong layout.
bool isCamelCase(std::u32string_view codePoints) {
  for (std::size_t i = 1; i < codePoints.size(); ++i) {
    if (isUpper(codePoints[i]) && isLower(codePoints[i - 1])) return true;
  }
  return false;
}

// A punctuation character that may end a word without being part of it.
bool isTrailingPunct(char32_t c) {
  return keymap::isLayoutPunctKey(c) || keymap::isKeptPunct(c) || keymap::isShiftedDigitKey(c);
}

// The letters on the keys of QWERTY punctuation: . , ; : ' " [ ] < > { }.
bool isPunctuationLetter(char32_t c) {
  return std::u32string_view(U"юбжЖэЭхъБЮХЪ").find(c) != std::u32string_view::npos;
}

bool isLatinLetterOrLayoutKey(char32_t c) {
  return isLatinLetter(c) || keymap::isLayoutPunctKey(c);
}

bool isAllCapitals(std::u32string_view codePoints) {
  return codePoints.size() >= 2 &&
         std::all_of(codePoints.begin(), codePoints.end(),
                     [](char32_t c) { return !isLower(c); }) &&
         std::any_of(codePoints.begin(), codePoints.end(), isUpper);
}

// The word without one opening ' [ ` and without its closing punctuation,
// for the test whether it is an English word as typed.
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

// A Cyrillic letter on a key of an English letter that is no Russian word
// by itself: alone in English text it is that English letter (т is n).
bool isLetterOnlyInEnglish(char32_t c) {
  return keymap::isRussianLetter(c) && isLatinLetter(keymap::cyrillicToLatin(c)) &&
         kRussianOneLetterWords.find(c) == std::u32string_view::npos;
}

char32_t upperRussian(char32_t c) {
  if (c >= U'а' && c <= U'я') return c - 0x20;
  if (c == U'ё') return U'Ё';
  return c;
}

}  // namespace

DetectionLayer::DetectionLayer(const Dict& ruDict, const Dict& enDict, CharModel ruModel,
                               CharModel enModel, LayerFeatures features)
    : ruDict_(ruDict), enDict_(enDict), ruModel_(ruModel), enModel_(enModel), features_(features) {}

CheckResult DetectionLayer::judge(DictionaryRules& rules, std::string_view word) {
  const std::lock_guard lock(mu_);
  CheckResult result = judgeWord(rules, word);
  // Words without letters (numbers, a lone dash) say nothing about the layout.
  if (const keymap::Script script = keymap::detectScript(word); script != keymap::Script::unknown) {
    previousScript_ = script;
    previousConverted_ = result.wrong;
  }
  return result;
}

Language DetectionLayer::languageContext() const {
  const std::lock_guard lock(mu_);
  return previous_;
}

CheckResult DetectionLayer::judgeWord(DictionaryRules& rules, std::string_view word) {
  const std::u32string codePoints = utf8::toCodePoints(word);
  if (codePoints.empty()) return {};

  // The user's own words come first, exactly as the rules take them.
  if (const std::shared_ptr<const CustomWordSet> custom = rules.customWords();
      custom && !custom->empty() && checkCustom(word, codePoints, *custom, ruDict_).decided) {
    return byRules(rules, word);
  }
  if (isMixedScript(codePoints)) return {};
  if (codePoints.size() == 1 && features_.oneLetterWords) return judgeOneLetter(codePoints[0]);
  if (features_.curlyApostrophes && word.find(kCurlyApostrophe) != std::string_view::npos) {
    return judgeWithCurlyApostrophe(rules, word);
  }
  // An ellipsis is never a letter ю: the word is judged without it.
  if (features_.punctuationSplit && word.size() > 2 && word.ends_with("..")) {
    const std::size_t dots = word.size() - word.find_last_not_of('.') - 1;
    if (dots < word.size()) return judgeBeforeClosing(rules, word, dots);
  }
  if (codePoints.size() > 1 && isShiftedLetterKey(codePoints[0])) {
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
  return byRules(rules, word);
}

// No key of either layout types a typographic apostrophe: editors print it.
// At the end of a word it closes a quotation or a possessive (dogs’), and
// the word is judged without it; inside a word it makes an English
// contraction (don’t, it’s) or a name (O’Brien), never a word typed on the
// wrong layout.
CheckResult DetectionLayer::judgeWithCurlyApostrophe(DictionaryRules& rules,
                                                     std::string_view word) {
  if (word.ends_with(kCurlyApostrophe)) {
    if (word.size() == kCurlyApostrophe.size()) return {};
    return judgeBeforeClosing(rules, word, kCurlyApostrophe.size());
  }
  std::string straight;
  for (std::size_t start = 0;;) {
    const std::size_t found = word.find(kCurlyApostrophe, start);
    straight.append(word.substr(start, found - start));
    if (found == std::string_view::npos) break;
    straight.push_back('\'');
    start = found + kCurlyApostrophe.size();
  }
  if (keymap::detectScript(straight) == keymap::Script::latin &&
      enDict_.containsWord(lowerSimple(englishCore(straight)))) {
    return keep(Language::english);
  }
  return {};
}

// The word without its last closingBytes (an ellipsis, a closing
// apostrophe), which stay as typed after whatever the rest becomes.
CheckResult DetectionLayer::judgeBeforeClosing(DictionaryRules& rules, std::string_view word,
                                               std::size_t closingBytes) {
  const std::size_t coreBytes = word.size() - closingBytes;
  CheckResult result = judgeWord(rules, word.substr(0, coreBytes));
  if (result.wrong) {
    if (result.trailing != 0) result.converted.append(utf8::encode(result.trailing));
    result.converted.append(word.substr(coreBytes));
    result.trailing = 0;
  }
  return result;
}

CheckResult DetectionLayer::byRules(DictionaryRules& rules, std::string_view word) {
  return rules.check(word);
}

CheckResult DetectionLayer::convert(std::string text, Language to, char32_t trailing) {
  previous_ = to;
  return {true, std::move(text), trailing};
}

CheckResult DetectionLayer::keep(Language as) {
  if (as != Language::undecided) previous_ = as;
  return {};
}

// A word too short to judge by itself follows its neighbour: it was typed
// on the wrong layout when the word before it was converted to the same
// language, or when nothing came before.
bool DetectionLayer::continuesWrongLayout(Language meant) const {
  if (previous_ == Language::undecided) return true;
  return previous_ == meant && previousConverted_;
}

// The word before was typed on the other layout than this one: the user
// switched on purpose (a Latin term in Russian text).
bool DetectionLayer::switchedLayoutBefore(keymap::Script typed) const {
  return previousScript_ != keymap::Script::unknown && previousScript_ != typed;
}

// A word that starts with " : < > { } or ~, which the Russian layout types
// as Э Ж Б Ю Х Ъ Ё: "nj is Это when that makes a Russian word; otherwise the
// key is punctuation before the word ("ghbdtn is "привет, "hello stays).
CheckResult DetectionLayer::judgeAfterShiftedLetterKey(DictionaryRules& rules,
                                                       std::string_view word,
                                                       std::u32string_view codePoints) {
  const std::string_view key = word.substr(0, utf8::decode(word, 0).length);
  const std::string_view rest = word.substr(key.size());
  if (rest.starts_with('.')) {
    if (std::optional<CheckResult> dotted = judgeDotted(word)) return *std::move(dotted);
  }
  if (keymap::detectScript(rest) == keymap::Script::latin && !isCamelCase(codePoints)) {
    std::string text = keymap::QWERTYToRussian(word);
    if (ruDict_.Has(text) && !enDict_.containsWord(lowerSimple(rest))) {
      return convert(std::move(text), Language::russian);
    }
    const char32_t last = codePoints.back();
    if (codePoints.size() > 2 && isTrailingPunct(last)) {
      std::string prefix = keymap::QWERTYToRussian(withoutLastCodePoint(word));
      if (ruDict_.Has(prefix)) {
        const char32_t trailing =
            keymap::isShiftedDigitKey(last) ? keymap::shiftedDigitSymbol(last) : last;
        return convert(std::move(prefix), Language::russian, trailing);
      }
    }
  }
  CheckResult result = judgeWord(rules, rest);
  if (result.wrong) result.converted.insert(0, key);
  return result;
}

// A lone letter is a word only in context: d is в and D is В in Russian
// text, ф is a, Ш is I and т is n in English text.
CheckResult DetectionLayer::judgeOneLetter(char32_t c) {
  if (isLatinLetter(c)) {
    const bool upper = isUpperLatin(c);
    const char32_t russian = keymap::oneLetterWord(upper ? c + 0x20 : c);
    if (russian == 0 || !continuesWrongLayout(Language::russian)) return {};
    return convert(utf8::encode(upper ? upperRussian(russian) : russian), Language::russian);
  }
  const bool englishWord =
      std::any_of(std::begin(kEnglishOneLetterWords), std::end(kEnglishOneLetterWords),
                  [c](char32_t letter) { return letter == c; });
  if ((englishWord && previous_ != Language::russian) ||
      (continuesWrongLayout(Language::english) && previous_ == Language::english &&
       isLetterOnlyInEnglish(c))) {
    return convert(utf8::encode(keymap::cyrillicToLatin(c)), Language::english);
  }
  return {};
}

CheckResult DetectionLayer::judgeCyrillic(DictionaryRules& rules, std::string_view word,
                                          std::u32string_view codePoints) {
  // An initial in English text (Т. is N.).
  if (features_.oneLetterWords && codePoints.size() == 2 && codePoints[1] == U'.' &&
      continuesWrongLayout(Language::english) && previous_ == Language::english &&
      isUpperRussian(codePoints[0]) && isLatinLetter(keymap::cyrillicToLatin(codePoints[0]))) {
    return convert(utf8::encode(keymap::cyrillicToLatin(codePoints[0])), Language::english, U'.');
  }
  if (features_.punctuationSplit) {
    if (std::optional<CheckResult> result = judgePunctuationTypedAsLetters(word, codePoints)) {
      return *std::move(result);
    }
  }
  if (features_.punctuationSplit && codePoints.size() >= 2 && isTrailingPunct(codePoints.back())) {
    CheckResult result = judgeCyrillicCore(rules, withoutLastCodePoint(word),
                                           codePoints.substr(0, codePoints.size() - 1));
    if (result.wrong && result.trailing == 0) result.trailing = codePoints.back();
    return result;
  }
  return judgeCyrillicCore(rules, word, codePoints);
}

// English typed on the Russian layout with its punctuation: . , ; : ' " [ ]
// < > arrive as ю б ж Ж э Э х ъ Б Ю (нщгю is you., эш is "i). An English
// word inside such letters converts whole when the Cyrillic word is no
// Russian word; шею (it.) stays, it is one.
std::optional<CheckResult> DetectionLayer::judgePunctuationTypedAsLetters(
    std::string_view word, std::u32string_view codePoints) {
  std::size_t begin = 0;
  std::size_t end = codePoints.size();
  // Only quotes open English words; < and [ rarely do.
  if (codePoints.front() == U'э' || codePoints.front() == U'Э') begin = 1;
  while (end > begin && isPunctuationLetter(codePoints[end - 1])) --end;
  if ((begin == 0 && end == codePoints.size()) || end == begin) return std::nullopt;
  const std::string core = utf8::fromCodePoints(codePoints.substr(begin, end - begin));
  if (end - begin < 2 && previous_ != Language::english) return std::nullopt;
  if (!enDict_.containsWord(lowerSimple(keymap::RussianToQWERTY(core)))) return std::nullopt;
  if (ruDict_.Has(word) || ruDict_.Has(core)) return std::nullopt;
  // A Russian word that the list lacks (шею) reads well as Russian.
  if (ruModel_.score(codePoints) > kModelTypedCeiling) return std::nullopt;
  return convert(keymap::RussianToQWERTY(word), Language::english);
}

CheckResult DetectionLayer::judgeCyrillicCore(DictionaryRules& rules, std::string_view core,
                                              std::u32string_view codePoints) {
  if (codePoints.size() == 1) {
    return features_.oneLetterWords ? judgeOneLetter(codePoints[0]) : CheckResult{};
  }
  if (isCamelCase(codePoints)) return {};

  CheckResult byDictionaries = byRules(rules, core);
  // ем and ру in Russian text are no English words typed on the wrong layout.
  if (byDictionaries.wrong && codePoints.size() <= kMaxAcronymLetters &&
      previous_ == Language::russian) {
    return {};
  }
  if (byDictionaries.wrong) {
    previous_ = Language::english;
    return byDictionaries;
  }
  std::string converted = keymap::RussianToQWERTY(core);
  const std::string lowerConverted = lowerSimple(converted);

  if (ruDict_.Has(core)) {
    if (features_.rankOverride && previous_ == Language::english) {
      const std::int64_t englishRank = enDict_.rank(lowerConverted);
      if (englishRank > 0) {
        std::int64_t russianRank = lemmaRank(ruDict_, core);
        if (russianRank == 0) russianRank = kUnrankedRussian;
        if (englishRank * kRankOverrideRatio < russianRank) {
          return convert(std::move(converted), Language::english);
        }
      }
    }
    return keep(Language::russian);
  }

  if (features_.titles && contains(kTitles, lowerConverted)) {
    return convert(std::move(converted), Language::english);
  }
  if (features_.charModel && !hasDigit(codePoints) &&
      ruModel_.alphabetLetters(codePoints) >= kMinModelLettersCyrillic &&
      modelSaysConvert(codePoints, utf8::toCodePoints(lowerConverted), true)) {
    return convert(std::move(converted), Language::english);
  }
  return {};
}

CheckResult DetectionLayer::judgeLatin(DictionaryRules& rules, std::string_view word,
                                       std::u32string_view codePoints) {
  const std::size_t n = codePoints.size();
  if (isCamelCase(codePoints)) return keep(Language::english);
  const char32_t last = codePoints.back();
  std::string text = keymap::QWERTYToRussian(word);
  const bool listedRussian = ruDict_.containsWord(lowerSimple(text));
  if (std::find(codePoints.begin(), codePoints.end() - 1, U'.') != codePoints.end() - 1 &&
      !ruDict_.Has(text) && !ruDict_.Has(keymap::QWERTYToRussian(withoutLastCodePoint(word)))) {
    if (std::optional<CheckResult> dotted = judgeDotted(word)) return *std::move(dotted);
  }

  // Acronyms (NT, IBM) among English words.
  if (features_.capitalEvidence && isAllCapitals(codePoints) &&
      (previous_ == Language::english ||
       (n <= kMaxAcronymLetters && !continuesWrongLayout(Language::russian)))) {
    return {};
  }
  // A capital and a full stop is an initial (T. is Е.), not a word (Ею).
  const bool initial = last == U'.' && isUpperLatin(codePoints[0]);
  if (features_.oneLetterWords && n == 2 && isLatinLetter(codePoints[0]) && isTrailingPunct(last) &&
      (!listedRussian || initial)) {
    return judgeLetterWithPunct(codePoints[0], last);
  }
  // ее: a repeated letter, which the rules never convert.
  if (features_.oneLetterWords && n == 2 && codePoints[0] == codePoints[1] && listedRussian) {
    return convert(std::move(text), Language::russian);
  }

  // it. and said, stay, and so do 'em, [the and jr.,
  if (features_.punctuationSplit && !listedRussian) {
    const std::string_view core = englishCore(word);
    if (core.size() != word.size() && !core.empty()) {
      const std::string lowerCore = lowerSimple(core);
      const bool abbreviation = features_.titles && word.substr(core.size()).starts_with('.') &&
                                contains(kAbbreviations, lowerCore);
      // Unless the key is the last letter of a Russian word (to` is ещё).
      const bool tailIsLetter =
          n > 2 && keymap::isLayoutPunctKey(last) && qwertyTailIsLetter(ruDict_, word);
      if (abbreviation || (enDict_.containsWord(lowerCore) && !tailIsLetter)) {
        return keep(Language::english);
      }
    }
  }

  const std::string_view withoutLast = withoutLastCodePoint(word);
  if (features_.trailingLetters && n > 2 && (last == U'[' || last == U']' || last == U'`') &&
      std::all_of(codePoints.begin(), codePoints.end() - 1, isLatinLetter) &&
      !enDict_.containsWord(lowerSimple(withoutLast)) && ruDict_.Has(text) &&
      (!features_.capitalEvidence || !isUpperLatin(codePoints[0]) ||
       strongRussianEvidence(text, word))) {
    return convert(std::move(text), Language::russian);
  }

  // The rules convert a word that reads as no Russian word only through the
  // fuzzy search, or by splitting off its last character.
  const bool prefixPath =
      n > 2 && isTrailingPunct(last) && ruDict_.Has(keymap::QWERTYToRussian(withoutLast));
  const bool onlyFuzzyLeft = !prefixPath && !ruDict_.Has(text);
  return judgeLatinByRules(rules, word, codePoints, onlyFuzzyLeft);
}

// Words joined by full stops that are no word together: initials and a
// name (f.rheukjd is а.круглов), or a host name (www.example.com), which
// stays when any piece looks English.
std::optional<CheckResult> DetectionLayer::judgeDotted(std::string_view typed) {
  if (!features_.punctuationSplit) return std::nullopt;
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
      if (pieceCodePoints.size() == 1 && !isLatinLetter(pieceCodePoints[0]) &&
          !(start == 0 && isShiftedLetterKey(pieceCodePoints[0]))) {
        return std::nullopt;
      }
    }
    if (pieceCodePoints.size() >= 2) {
      const std::string lowerPiece = lowerSimple(piece);
      if (enDict_.containsWord(lowerPiece)) return keep(Language::english);
      const double margin =
          modelMargin(utf8::toCodePoints(russian), utf8::toCodePoints(lowerPiece));
      if (!ruDict_.Has(russian) && !(features_.charModel && margin > 0)) return std::nullopt;
      name = true;
    }
    converted.append(russian);
    if (end < word.size()) converted.push_back('.');
    start = end + 1;
  }
  if (!name) return std::nullopt;
  converted.append(closing);
  return convert(std::move(converted), Language::russian);
}

// A letter and a punctuation character: an initial or one-letter
// abbreviation (А., г.) or a one-letter word (а, и,) in Russian text.
CheckResult DetectionLayer::judgeLetterWithPunct(char32_t letter, char32_t punct) {
  if (!continuesWrongLayout(Language::russian)) return {};
  if (punct == U'.') {
    if (previous_ != Language::russian) return {};
    return convert(utf8::encode(keymap::latinToCyrillic(letter)), Language::russian, punct);
  }
  const bool upper = isUpperLatin(letter);
  const char32_t russian = keymap::oneLetterWord(upper ? letter + 0x20 : letter);
  if (russian == 0) return {};
  const char32_t trailing =
      keymap::isShiftedDigitKey(punct) ? keymap::shiftedDigitSymbol(punct) : punct;
  return convert(utf8::encode(upper ? upperRussian(russian) : russian), Language::russian,
                 trailing);
}

CheckResult DetectionLayer::judgeLatinByRules(DictionaryRules& rules, std::string_view word,
                                              std::u32string_view codePoints, bool onlyFuzzyLeft) {
  const std::string lowerWord = lowerSimple(word);
  const bool capitalised = isUpperLatin(codePoints.front());
  if (onlyFuzzyLeft) {
    if (enDict_.containsWord(lowerWord)) return keep(Language::english);
    // The models judge the word without a trailing punctuation character,
    // which stays as typed.
    const char32_t last = codePoints.back();
    const bool trailing = codePoints.size() > 2 && isTrailingPunct(last);
    const std::string_view core = trailing ? withoutLastCodePoint(word) : word;
    const std::u32string coreCodePoints = utf8::toCodePoints(core);
    std::string russianText = keymap::QWERTYToRussian(core);
    const std::u32string russian = utf8::toCodePoints(russianText);
    if (features_.charModel && !hasDigit(codePoints) &&
        ruModel_.alphabetLetters(russian) >= kMinModelLettersLatin &&
        std::all_of(coreCodePoints.begin(), coreCodePoints.end(), isLatinLetterOrLayoutKey)) {
      const std::u32string english = utf8::toCodePoints(lowerSimple(core));
      if (modelSaysConvert(russian, english, false) &&
          (!features_.capitalEvidence || !capitalised ||
           strongRussianEvidence(russianText, core))) {
        const char32_t trailingChar =
            !trailing ? 0
                      : (keymap::isShiftedDigitKey(last) ? keymap::shiftedDigitSymbol(last) : last);
        return convert(std::move(russianText), Language::russian, trailingChar);
      }
      // Reads better as English: the fuzzy search has nothing to add.
      if (modelMargin(russian, english) < 0) return {};
    }
  }

  CheckResult result = byRules(rules, word);
  if (!result.wrong) {
    if (features_.englishContext && enDict_.Has(word)) previous_ = Language::english;
    return result;
  }
  if (features_.capitalEvidence && capitalised && !strongRussianEvidence(result.converted, word)) {
    return {};
  }
  // After a word typed on the Russian layout only a clear case converts.
  if (features_.switchEvidence && switchedLayoutBefore(keymap::Script::latin)) {
    const std::string lower = lowerSimple(result.converted);
    const bool listed = ruDict_.containsWord(lower) && utf8::countCodePoints(lower) >= 3;
    if (!listed && modelMargin(utf8::toCodePoints(lower), utf8::toCodePoints(lowerWord)) <=
                       kModelMarginAgainstContext) {
      return {};
    }
  }
  if (features_.morphologyCheck && !onlyFuzzyLeft && result.trailing == 0 &&
      !ruDict_.containsWord(lowerSimple(result.converted)) &&
      modelMargin(utf8::toCodePoints(result.converted), utf8::toCodePoints(lowerWord)) < 0) {
    return {};
  }
  previous_ = Language::russian;
  return result;
}

double DetectionLayer::modelMargin(std::u32string_view russian, std::u32string_view english) const {
  return ruModel_.score(russian) - enModel_.score(english);
}

bool DetectionLayer::modelSaysConvert(std::u32string_view russian, std::u32string_view english,
                                      bool toEnglish) const {
  const double russianScore = ruModel_.score(russian);
  const double englishScore = enModel_.score(english);
  // Against the context, or after a word typed on the other layout (a Latin
  // term in Russian text was typed so on purpose), the evidence must be
  // stronger.
  const Language against = toEnglish ? Language::russian : Language::english;
  const keymap::Script typed = toEnglish ? keymap::Script::cyrillic : keymap::Script::latin;
  const double margin = previous_ == against || switchedLayoutBefore(typed)
                            ? kModelMarginAgainstContext
                            : kModelMargin;
  if (toEnglish) return englishScore - russianScore > margin && russianScore < kModelTypedCeiling;
  return russianScore - englishScore > margin && englishScore < kModelTypedCeiling;
}

// A capitalised Latin word (Jim, IBM) becomes Russian only on better
// evidence than the morphology rules: the Russian word listed as it is, or
// a reading that the character models clearly prefer.
bool DetectionLayer::strongRussianEvidence(std::string_view converted,
                                           std::string_view typed) const {
  const std::string lower = lowerSimple(converted);
  if (ruDict_.containsWord(lower)) return true;
  const std::u32string typedCodePoints = utf8::toCodePoints(typed);
  // Acronyms (IBM) are short; a word typed with Caps Lock is usually longer.
  if (isAllCapitals(typedCodePoints) && typedCodePoints.size() < kMinAllCapitalsForModel) {
    return false;
  }
  const std::u32string russian = utf8::toCodePoints(lower);
  const std::u32string english = utf8::toCodePoints(lowerSimple(typed));
  return modelMargin(russian, english) > kModelMargin;
}

bool isLayerOneLetterWord(char32_t c) {
  if (isUpperLatin(c) && keymap::oneLetterWord(c + 0x20) != 0) return true;
  return isLetterOnlyInEnglish(c);
}

Result<std::unique_ptr<DetectionLayer>> makeDetectionLayer(const Dict& ruDict, const Dict& enDict,
                                                           LayerFeatures features) {
  Result<std::unique_ptr<DetectionLayer>> result;
  Result<CharModel> ru = LoadCharModel("ru");
  if (ru.failed()) {
    result.error = ru.error;
    return result;
  }
  Result<CharModel> en = LoadCharModel("en");
  if (en.failed()) {
    result.error = en.error;
    return result;
  }
  result.value = std::make_unique<DetectionLayer>(ruDict, enDict, ru.value, en.value, features);
  return result;
}

}  // namespace tavo::detect
