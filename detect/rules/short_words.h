// Words too short to judge by their letters: one-letter words and initials,
// which follow the context (D is В in Russian text, ф is a and Т. is N. in
// English text), and English titles and abbreviations (ьк. is mr., vs.
// stays vs.).
#pragma once

#include <optional>
#include <string_view>

#include "detect/check_result.h"
#include "detect/rules/layer_context.h"

namespace tavo::detect {
inline namespace rules {

// A one-letter word that the layer may convert besides the rules' own
// (capital D, F, B... on QWERTY; ф, Ф, Ш on the Russian layout).
bool isLayerOneLetterWord(char32_t c);

// A lone letter, in the context.
CheckResult judgeOneLetter(LayerContext& context, char32_t c);

// Two code points typed on QWERTY: a letter with its punctuation, an
// initial or a one-letter word (F. is А., b, is и,), or a doubled letter
// that is a Russian word (tt is ее). russian is the word's Russian reading,
// listedRussian whether the Russian list holds it. nullopt leaves the word
// to the other rules.
std::optional<CheckResult> judgeTwoLatinCodePoints(LayerContext& context,
                                                   std::u32string_view codePoints,
                                                   std::string_view russian, bool listedRussian);

// A capital Cyrillic letter and a full stop in English text, or the ю on
// the English full stop's key: an initial typed on the Russian layout (Т.
// and Тю are N.).
std::optional<CheckResult> judgeCyrillicInitial(LayerContext& context,
                                                std::u32string_view codePoints);

// An English title (mr, mrs, dr, st, ms), lower-cased, whose reading on the
// Russian layout is no Russian word.
bool isEnglishTitle(std::string_view lowerWord);

// An English abbreviation (vs, etc, inc...) that stays English before a
// full stop, though some read as Russian words (vs. is not мы.).
bool isEnglishAbbreviation(std::string_view lowerWord);

}  // namespace rules
}  // namespace tavo::detect
