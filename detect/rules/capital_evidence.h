// Capitalisation as evidence: an all-capital word among English words, or
// a short one, is an acronym (NT, IBM); a capitalised Latin word (Jim)
// becomes Russian only on better evidence than the morphology rules.
#pragma once

#include <cstddef>
#include <string_view>

#include "detect/rules/layer_parts.h"
#include "detect/text/word_forms.h"

namespace tavo::detect {
inline namespace rules {

// All-capital words this short are acronyms (NT, IBM) unless the text
// around them is typed on the wrong layout; the same length marks Cyrillic
// words too short to be English in Russian text (ем, ру).
inline constexpr std::size_t kMaxAcronymLetters = 3;

// An acronym to leave as typed, by its letters and the context.
bool isAcronym(const LayerContext& context, std::u32string_view codePoints);

// Whether converted, the Russian reading of the capitalised Latin word
// typed, is listed as it is, or is a reading that the character models
// clearly prefer.
bool strongRussianEvidence(const LayerParts& parts, WordForms& converted, WordForms& typed);
// The same for the word's own reading on the other layout.
bool strongRussianEvidence(const LayerParts& parts, WordForms& typed);

}  // namespace rules
}  // namespace tavo::detect
