// What a text says about the keys that typed it. A correction may turn any
// character into another one that the same key types on the other layout
// (g and п, / and ., @ and "), or a letter into itself in the other case,
// and never anything else, so two texts that differ only by such swaps were
// typed with the same keys: comparing them so checks that no keystroke was
// lost, added or moved.
#pragma once

#include <string>
#include <string_view>

namespace tavo::fuzz {

// One character standing for every character that a key of the US English
// or the standard Russian layout types together with c (in either layout,
// with the same Shift state); c itself when no key ties it to another.
char32_t keyClass(char32_t c);

// Whether shown may stand where typed was typed: the same key class, or
// the same letter in the other case with the same key class. Undoing a slip
// of Caps Lock or of a Shift held too long (hFG shown as Рап) changes the
// case of a word's letters but never which keys typed them.
bool sameKey(char32_t typed, char32_t shown);

// Whether two texts were typed with the same keys: they have as many code
// points, and each pair passes sameKey. An invalid byte stands for itself
// (as U+FFFD).
bool sameKeys(std::string_view typed, std::string_view shown);

// A code point that no layout conversion changes, nor produces from another
// code point: it must reach the screen exactly as typed.
bool isInert(char32_t c);

}  // namespace tavo::fuzz
