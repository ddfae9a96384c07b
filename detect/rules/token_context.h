// Short Latin tokens that the text around them shows as meant: a unit after
// a number (2 gb, 30 fps,; a listed unit symbol in Russian text too), an
// abbreviation or a short identifier among Latin words of the same clause
// (Rust vs C++, set lf line endings), an item of a list of Latin items, a
// mention (@bob), and a language name closed by a sign (C#, F#, C++).
// Their Russian-layout readings are often short listed Russian words (vs
// is мы, gb is пи), but a person who types Russian on the English layout by
// mistake types it in runs: the word before was then converted to Russian,
// and only then do these tokens convert too.
#pragma once

#include <optional>
#include <string_view>

#include "detect/check_result.h"
#include "detect/rules/layer_parts.h"
#include "detect/word_edges.h"

namespace tavo::detect {
inline namespace text {
class WordForms;
}  // namespace text
}  // namespace tavo::detect

namespace tavo::detect {
inline namespace rules {

// The longest token that stays among Latin words or after a number by its
// shape alone; longer ones are judged as words.
inline constexpr std::size_t kMaxShortTokenLetters = 3;

// A Latin word (its trailing punctuation aside) that stays as typed for the
// text around it: nullopt when the rules should judge it.
std::optional<CheckResult> judgeTokenInContext(LayerParts& parts, WordEdges edges,
                                               WordForms& forms);

// A word that opens with @ followed by a Latin letter: a mention (@bob)
// stays; it is a quote opened on the Russian layout's key only when the
// text is Russian typed on the English layout or the rest reads as a
// Russian word long enough to say so (@ghbdtn is "привет).
// rest: the forms of the word without its @.
bool isMention(const LayerParts& parts, WordForms& rest);

// One or two Latin letters closed by # or + (C#, F#, C++): a language's
// name, never a Russian word with № after it.
bool isSignedLanguageName(std::u32string_view codePoints, WordEdges edges);

}  // namespace rules
}  // namespace tavo::detect
