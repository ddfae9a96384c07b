// Latin letters that stay as typed in Russian text although they are no
// English words: unit symbols after a number (16 GB, 5 ms, 100 MHz) and
// English abbreviations among Latin words (vs, etc). Both lists are built
// into the program (dicts/units.txt from GNU units' database, and
// dicts/abbreviations.txt from SCOWL, made by tools/wordlists); the
// detection layer decides where each applies.
#pragma once

#include <string_view>

#include "base/error.h"
#include "detect/lists/word_set.h"

namespace tavo::detect {
inline namespace lists {

// Unit symbols (gb, ms, mhz) and English abbreviations (vs, etc), lower case.
struct UnitTokens {
  WordSet units;
  WordSet abbreviations;
};

// The lists built into the program; a notFound error when one is not there.
Result<UnitTokens> loadUnitTokens();

// Whether the Latin word (letters only, any case) is a listed unit /
// abbreviation. Anything but a-z and A-Z makes the answer false.
bool isUnitSymbol(const UnitTokens& tokens, std::u32string_view letters);
bool isAbbreviation(const UnitTokens& tokens, std::u32string_view letters);

}  // namespace lists
}  // namespace tavo::detect
