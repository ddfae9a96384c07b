#include "detect/rules/key_conversion.h"

#include <algorithm>
#include <string>

#include "detect/text/text_split.h"
#include "detect/text/word_shape.h"
#include "layout/layout_conversion.h"
#include "unicode/utf8.h"

namespace tavo::detect {
inline namespace rules {

namespace {

// The keys that type punctuation on the US layout and may close a word.
bool isClosingKey(char32_t c) {
  return c == U'/' || layout::isKeptPunct(c) || layout::kEnglishRussian.isShiftedDigitKey(c);
}

// What one pass over the typed word tells, without allocating: most words
// hold no punctuation key at all and need nothing more.
struct TypedKeys {
  bool onUs = false;      // a Latin letter: typed on the US layout
  bool keyOnUs = false;   // a key whose punctuation differs on the Russian layout
  bool keyOnRu = false;   // the same, typed on the Russian layout
  bool sureOnUs = false;  // such a key other than ?, which is also itself
  bool sureOnRu = false;  // such a key other than , and ?
  char32_t last = 0;
  std::size_t count = 0;
};

TypedKeys readTyped(const layout::PunctuationConversion& keys, std::string_view typed) {
  TypedKeys t;
  utf8::forEachCodePoint(typed, [&](char32_t c) {
    t.last = c;
    ++t.count;
    // Letters are no punctuation keys: most code points end here.
    if (layout::isLatinLetter(c)) {
      t.onUs = true;
      return;
    }
    if (layout::isRussianLetter(c)) return;
    if (keys.toOther(c) != 0) {
      t.keyOnUs = true;
      t.sureOnUs = t.sureOnUs || c != U'?';
    }
    if (keys.toEnglish(c) != 0) {
      t.keyOnRu = true;
      t.sureOnRu = t.sureOnRu || (c != U',' && c != U'?');
    }
  });
  return t;
}

// The last code point of the verdict's whole text, and whether that text
// has as many code points as the word typed.
struct VerdictEnd {
  char32_t last = 0;
  bool aligned = false;
};

VerdictEnd verdictEnd(const CheckResult& verdict, std::size_t typedCount) {
  const std::string_view converted = verdict.converted;
  const std::size_t count = utf8::countCodePoints(converted) + (verdict.trailing != 0 ? 1 : 0);
  char32_t last = verdict.trailing;
  if (last == 0 && !converted.empty()) {
    last = utf8::decode(converted, lastCodePointOffset(converted)).cp;
  }
  return {last, count == typedCount};
}

}  // namespace

std::size_t closingKeyBytes(std::u32string_view codePoints) {
  std::size_t run = 0;
  while (run < codePoints.size() && isClosingKey(codePoints[codePoints.size() - 1 - run])) ++run;
  if (run == 0 || run == codePoints.size()) return 0;
  if (codePoints.back() != U'/' && run < 2) return 0;
  const std::u32string_view core = codePoints.substr(0, codePoints.size() - run);
  if (std::none_of(core.begin(), core.end(), [](char32_t c) {
        return layout::isLatinLetter(c) || layout::isRussianLetter(c);
      })) {
    return 0;
  }
  return run;  // every closing key is one byte
}

namespace {

// What the word judged wrong tells about how punctuation is typed; nullopt
// when nothing.
std::optional<PunctuationTyping> punctuationTypingShown(const TypedKeys& t,
                                                        const CheckResult& verdict) {
  if (t.onUs) {
    // ? is both the Russian comma's key and a question mark typed right.
    if (t.sureOnUs) return PunctuationTyping::byKeys;
    // The key of б or ю after a converted word, taken as punctuation.
    if ((verdict.trailing == U',' || verdict.trailing == U'.') && t.last == verdict.trailing) {
      return PunctuationTyping::asTyped;
    }
    return std::nullopt;
  }
  // нщгю is you.: the letter on the key of the English full stop.
  if (isPunctuationLetter(t.last)) {
    const VerdictEnd end = verdictEnd(verdict, t.count);
    if (end.aligned && !layout::isLatinLetter(end.last)) return PunctuationTyping::byKeys;
  }
  // A comma is the English question mark's key as often as a comma; the
  // full stop and semicolon of the Russian layout stand for / and $, which
  // English seldom writes.
  if (t.sureOnRu) return PunctuationTyping::asTyped;
  return std::nullopt;
}

void convertPunctuationByKeys(const layout::PunctuationConversion& keys, const TypedKeys& t,
                              std::string_view typed, CheckResult& verdict) {
  if (!(t.onUs ? t.keyOnUs : t.keyOnRu)) return;
  std::u32string text = utf8::toCodePoints(verdict.converted);
  if (verdict.trailing != 0) text.push_back(verdict.trailing);
  if (text.size() != t.count) return;
  std::size_t i = 0;
  utf8::forEachCodePoint(typed, [&](char32_t c) {
    const char32_t other = t.onUs ? keys.toOther(c) : keys.toEnglish(c);
    if (other != 0) text[i] = other;
    ++i;
  });
  const bool splitLast = verdict.trailing != 0 || layout::kEnglishRussian.endsWordAttached(t.last);
  verdict.trailing = splitLast ? text.back() : 0;
  if (splitLast) text.pop_back();
  verdict.converted = utf8::fromCodePoints(text);
}

}  // namespace

void convertPunctuationInContext(const layout::PunctuationConversion& keys, LayerContext& context,
                                 std::string_view typed, CheckResult& verdict) {
  if (!verdict.wrong || typed.empty()) return;
  // One pass over the word serves both steps.
  const TypedKeys t = readTyped(keys, typed);
  if (const std::optional<PunctuationTyping> shown = punctuationTypingShown(t, verdict)) {
    context.notePunctuationTyping(*shown);
  }
  if (context.punctuationTyping() == PunctuationTyping::byKeys) {
    convertPunctuationByKeys(keys, t, typed, verdict);
  }
}

}  // namespace rules
}  // namespace tavo::detect
