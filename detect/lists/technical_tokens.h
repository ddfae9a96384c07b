// Technical Latin tokens: names of programs, protocols and formats and
// computing acronyms (gtk, ntp, uefi) that people type inside Russian text.
// Their Russian-layout readings are often forms the Russian morphology
// accepts (gtk reads as пел), so the detection layer leaves a listed token
// as typed. The list is built into the program as dicts/tech_tokens.txt
// (made by tools/wordlists from Debian's computing dictionaries).
#pragma once

#include <string_view>

#include "base/error.h"
#include "detect/lists/word_set.h"

namespace tavo::detect {
inline namespace lists {

class Dict;

using TechnicalTokens = WordSet;

// One token a line, in any case; blank lines and lines starting with # are
// skipped.
TechnicalTokens technicalTokensFromText(std::string_view text);

// The list built into the program; a notFound error when it is not there.
Result<TechnicalTokens> loadTechnicalTokens();

// Whether the Latin word typed (up to two closing punctuation characters
// after it aside) is a listed token in any case (gtk, UEFI, Gtk), or the
// plural of one (rfcs), and its Russian-layout reading is no listed Russian
// word; or an acronym's plural (IDs, URLs), whatever its reading.
bool isTechnicalToken(const TechnicalTokens& tokens, const Dict& ruDict,
                      std::u32string_view codePoints);

}  // namespace lists
}  // namespace tavo::detect
