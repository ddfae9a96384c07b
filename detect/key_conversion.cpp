#include "detect/key_conversion.h"

#include <algorithm>
#include <string>

#include "detect/keymap.h"
#include "detect/word_shape.h"
#include "unicode/utf8.h"

namespace tavo::detect {

namespace {

// The keys that type punctuation on the US layout and may close a word.
bool isClosingKey(char32_t c) {
  return c == U'/' || keymap::isKeptPunct(c) || keymap::isShiftedDigitKey(c);
}

bool typedOnUs(std::u32string_view typed) {
  return std::any_of(typed.begin(), typed.end(), keymap::isLatinLetter);
}

std::u32string wholeText(const CheckResult& verdict) {
  std::u32string text = utf8::toCodePoints(verdict.converted);
  if (verdict.trailing != 0) text.push_back(verdict.trailing);
  return text;
}

}  // namespace

std::size_t closingKeyBytes(std::u32string_view codePoints) {
  std::size_t run = 0;
  while (run < codePoints.size() && isClosingKey(codePoints[codePoints.size() - 1 - run])) ++run;
  if (run == 0 || run == codePoints.size()) return 0;
  if (codePoints.back() != U'/' && run < 2) return 0;
  const std::u32string_view core = codePoints.substr(0, codePoints.size() - run);
  if (std::none_of(core.begin(), core.end(), [](char32_t c) {
        return keymap::isLatinLetter(c) || keymap::isRussianLetter(c);
      })) {
    return 0;
  }
  return run;  // every closing key is one byte
}

std::optional<PunctuationTyping> punctuationTypingShown(const keymap::PunctuationKeys& keys,
                                                        std::u32string_view typed,
                                                        const CheckResult& verdict) {
  if (!verdict.wrong || typed.empty()) return std::nullopt;
  if (typedOnUs(typed)) {
    // ? is both the Russian comma's key and a question mark typed right.
    if (std::any_of(typed.begin(), typed.end(),
                    [&](char32_t c) { return c != U'?' && keys.toRussian(c) != 0; })) {
      return PunctuationTyping::byKeys;
    }
    // The key of б or ю after a converted word, taken as punctuation.
    if ((verdict.trailing == U',' || verdict.trailing == U'.') &&
        typed.back() == verdict.trailing) {
      return PunctuationTyping::asTyped;
    }
    return std::nullopt;
  }
  const std::u32string text = wholeText(verdict);
  // нщгю is you.: the letter on the key of the English full stop.
  if (text.size() == typed.size() && isPunctuationLetter(typed.back()) &&
      !keymap::isLatinLetter(text.back())) {
    return PunctuationTyping::byKeys;
  }
  // A comma is the English question mark's key as often as a comma; the
  // full stop and semicolon of the Russian layout stand for / and $, which
  // English seldom writes.
  if (std::any_of(typed.begin(), typed.end(),
                  [&](char32_t c) { return c != U',' && c != U'?' && keys.toEnglish(c) != 0; })) {
    return PunctuationTyping::asTyped;
  }
  return std::nullopt;
}

void convertPunctuationByKeys(const keymap::PunctuationKeys& keys, std::u32string_view typed,
                              CheckResult& verdict) {
  if (!verdict.wrong || typed.empty()) return;
  std::u32string text = wholeText(verdict);
  if (text.size() != typed.size()) return;
  const bool onUs = typedOnUs(typed);
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const char32_t other = onUs ? keys.toRussian(typed[i]) : keys.toEnglish(typed[i]);
    if (other != 0) text[i] = other;
  }
  const bool splitLast = verdict.trailing != 0 || keymap::endsWordAttached(typed.back());
  verdict.trailing = splitLast ? text.back() : 0;
  if (splitLast) text.pop_back();
  verdict.converted = utf8::fromCodePoints(text);
}

}  // namespace tavo::detect
