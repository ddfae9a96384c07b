// What a text says about the keys that typed it. A correction may turn any
// character into another one that the same key types on the other layout
// (g and п, / and ., @ and "), and never anything else, so two texts that
// differ only by such swaps were typed with the same keys: comparing their
// key forms checks that no keystroke was lost, added or moved.
#pragma once

#include <string>
#include <string_view>

namespace tavo::fuzz {

// One character standing for every character that a key of the US English
// or the standard Russian layout types together with c (in either layout,
// with the same Shift state); c itself when no key ties it to another.
char32_t keyClass(char32_t c);

// The text with every code point replaced by its key class; an invalid
// byte stands for itself (as U+FFFD).
std::u32string keyForm(std::string_view text);

// A code point that no layout conversion changes, nor produces from another
// code point: it must reach the screen exactly as typed.
bool isInert(char32_t c);

}  // namespace tavo::fuzz
