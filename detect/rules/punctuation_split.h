// Punctuation around a word, and punctuation keys typed as letters: which
// characters belong to the word and which only end it. A Cyrillic word is
// judged without one trailing punctuation character, which is kept (ше. is
// it.); an English word stays with its punctuation (it., [the); an
// ellipsis or a closing typographic apostrophe stays after whatever the
// word becomes; English punctuation typed on the Russian layout arrives as
// letters (нщгю is you.); a key that types a capital Russian letter may be
// one ("nj is Это) or an opening quote ("ghbdtn is "привет); words joined by
// full stops are initials and names (f.rheukjd is а.круглов) or host names.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "detect/check_result.h"
#include "detect/rules/layer_parts.h"
#include "detect/text/word_forms.h"

namespace tavo::detect {
inline namespace rules {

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
bool isEnglishWithPunctuation(const LayerParts& parts, WordForms& word);

// A Latin word ending in [ ] or `, which the Russian layout types as х ъ ё:
// kept as the last letter when the whole reads as a Russian word (yb[ is
// них) and the letters before the key are no English word. russian is the
// word's Russian reading.
bool endsWithLetterKey(const LayerParts& parts, WordForms& word);

}  // namespace rules
}  // namespace tavo::detect
