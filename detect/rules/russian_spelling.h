// Letter sequences that Russian spelling never writes: a soft or hard sign
// after a vowel (дуь), a word that starts with ь, ъ or ы, ы or я after
// ж ш ч щ (вщые). The Russian morphology rules accept some readings of
// English words only by their endings (Lem, reads as Дуь,); such a reading
// is no Russian word, whatever its ending.
#pragma once

#include <string_view>

namespace tavo::detect {
inline namespace rules {

// Whether word, Russian letters in any case, holds a sequence that Russian
// spelling never writes. Any other character breaks no rule and ends the
// sequence, as a word boundary does.
bool breaksRussianSpelling(std::u32string_view word);

}  // namespace rules
}  // namespace tavo::detect
