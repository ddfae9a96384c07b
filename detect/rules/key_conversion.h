// Conversion by keys in the detection layer: a word judged wrong is typed
// again with the punctuation keys typed with it converted as the other
// layout types them (ghbdtn? is привет, and руддщ, is hello?), and the
// punctuation a word carries tells how the user's punctuation was typed at
// all: a full stop typed as / says by the keys, a comma after a converted
// word says as the language writes it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "detect/check_result.h"
#include "detect/rules/layer_context.h"
#include "layout/punctuation_conversion.h"

namespace tavo::detect {
inline namespace rules {

// The bytes of the punctuation keys that end a word and are judged apart
// from it: a run after the letters ending in / (ghbdtn/, ghbdtn&/, ш/), or a
// run of two or more (ghbdtn@?), when a letter comes before it; 0 when none.
std::size_t closingKeyBytes(std::u32string_view codePoints);

// For a word judged wrong: notes in context what its punctuation shows
// about how the user types punctuation, then, when that is by the keys,
// converts the punctuation keys of the typed word in the verdict (which
// holds a conversion of as many code points) through keys. A word that ends
// in ! ? or / then gets its last character as the trailing one, so that the
// key being typed is never typed twice. Allocates only when the word holds
// such a key.
void convertPunctuationInContext(const layout::PunctuationConversion& keys, LayerContext& context,
                                 std::string_view typed, CheckResult& verdict);

}  // namespace rules
}  // namespace tavo::detect
