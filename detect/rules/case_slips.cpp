#include "detect/rules/case_slips.h"

#include <algorithm>

#include "detect/lists/dict.h"
#include "detect/text/lower_case.h"
#include "detect/text/word_shape.h"
#include "layout/layout_conversion.h"
#include "unicode/utf8.h"

namespace tavo::detect {
inline namespace rules {

namespace {

// Caps Lock words need this many letters: two-letter words are too often
// units and names (dB, kW), and iOS-like names are three.
constexpr std::size_t kMinCapsLockLetters = 3;
// Two capitals, then at least two small letters: with one, the word has
// the shape of an acronym with an ending (IDs, PCs, ЦБы).
constexpr std::size_t kMinLongShiftLetters = 4;

bool isCaseLetter(char32_t c) {
  return isUpper(c) || isLower(c);
}

// The letters at the start of the word, when all of one script and followed
// by at most one character that is not a letter.
std::u32string_view leadingLetters(std::u32string_view codePoints) {
  const auto firstOther = std::find_if_not(codePoints.begin(), codePoints.end(), isCaseLetter);
  const auto letters = static_cast<std::size_t>(firstOther - codePoints.begin());
  if (codePoints.size() - letters > 1) return {};
  if (letters < codePoints.size() && !isTrailingPunct(codePoints.back())) return {};
  const std::u32string_view run = codePoints.substr(0, letters);
  if (isMixedScript(run)) return {};
  return run;
}

char32_t upperLetter(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  return upperRussian(c);
}

char32_t lowerLetter(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 0x20;
  return lowerRussian(c);
}

bool listedEnglish(const Dict& enDict, std::string_view word) {
  return enDict.containsWord(lowerSimple(word));
}

}  // namespace

CaseSlip caseSlipOf(std::u32string_view codePoints) {
  // Both slips have a capital second letter; most words are turned away
  // by it before their letters are scanned.
  static_assert(std::min(kMinCapsLockLetters, kMinLongShiftLetters) >= 2);
  if (codePoints.size() < 2 || !isUpper(codePoints[1])) return CaseSlip::none;
  const std::u32string_view letters = leadingLetters(codePoints);
  if (letters.size() < std::min(kMinCapsLockLetters, kMinLongShiftLetters)) return CaseSlip::none;
  // A first letter on a punctuation key may be that punctuation typed on
  // the other layout ("He typed on the Russian layout is ЭРу).
  if (isPunctuationLetter(letters[0])) return CaseSlip::none;
  const auto upperFrom = [&](std::size_t i) {
    return std::all_of(letters.begin() + static_cast<std::ptrdiff_t>(i), letters.end(), isUpper);
  };
  if (isLower(letters[0]) && upperFrom(1) && letters.size() >= kMinCapsLockLetters) {
    return CaseSlip::capsLock;
  }
  if (isUpper(letters[0]) && isUpper(letters[1]) &&
      std::all_of(letters.begin() + 2, letters.end(), isLower)) {
    if (letters.size() >= kMinLongShiftLetters) return CaseSlip::longShift;
  }
  return CaseSlip::none;
}

std::string undoCaseSlip(std::u32string_view letters) {
  std::u32string fixed(letters);
  for (std::size_t i = 0; i < fixed.size(); ++i) {
    fixed[i] = i == 0 ? upperLetter(fixed[i]) : lowerLetter(fixed[i]);
  }
  return utf8::fromCodePoints(fixed);
}

std::optional<CheckResult> judgeCaseSlip(LayerParts& parts, std::u32string_view codePoints) {
  const CaseSlip slip = caseSlipOf(codePoints);
  if (slip == CaseSlip::none) return std::nullopt;
  if (slip == CaseSlip::longShift && parts.context.previousCapitalised()) return std::nullopt;
  const std::u32string_view letters = leadingLetters(codePoints);
  const char32_t trailing = letters.size() < codePoints.size() ? codePoints.back() : 0;
  const std::string fixed = undoCaseSlip(letters);
  const bool latin = layout::isLatinLetter(letters[0]);

  std::optional<CheckResult> verdict;
  if (latin ? listedEnglish(parts.enDict, fixed) : parts.ruDict.has(fixed)) {
    verdict = parts.context.convert(fixed, latin ? Language::english : Language::russian, trailing);
  } else if (trailing == 0 || layout::isKeptPunct(trailing)) {
    // Typed on the wrong layout as well: the other layout's reading. Other
    // punctuation keys after the letters may be letters of that reading.
    std::string other =
        latin ? layout::kEnglishRussian.toOther(fixed) : layout::kEnglishRussian.toEnglish(fixed);
    const bool listed = latin ? parts.ruDict.has(other) && !listedEnglish(parts.enDict, fixed)
                              : listedEnglish(parts.enDict, other) && !parts.ruDict.has(fixed);
    if (listed) {
      verdict = parts.context.convert(std::move(other),
                                      latin ? Language::russian : Language::english, trailing);
    }
  }
  if (verdict) verdict->capsLockOn = slip == CaseSlip::capsLock;
  return verdict;
}

}  // namespace rules
}  // namespace tavo::detect
