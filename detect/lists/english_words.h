// English words beyond the frequency list: rarer and archaic words (ye,
// keg), names (Dyer) and abbreviations, from SCOWL (dicts/en_words.txt,
// made by tools/wordlists). Many of them read as Russian words on the
// Russian layout (ye is ну), and a word typed in Russian text on the wrong
// layout is far likelier than a rare English one, so the dictionary rules
// never read the list: the detection layer reads it only among English
// words, where a listed word stays as typed.
#pragma once

#include <string_view>

#include "base/error.h"
#include "detect/lists/word_set.h"

namespace tavo::detect {
inline namespace lists {

class Dict;

using EnglishWords = WordSet;

// One word a line, in any case; blank lines and lines starting with # are
// skipped.
EnglishWords englishWordsFromText(std::string_view text);

// The list built into the program; a notFound error when it is not there.
Result<EnglishWords> loadEnglishWords();

// Whether the Latin word typed is a word of either English list (words or
// enDict, the frequency list) in any case, without an opening quote or
// bracket and up to two closing punctuation characters around it (ye,
// "Dyer, belt.).
bool isListedEnglishWord(const EnglishWords& words, const Dict& enDict,
                         std::u32string_view codePoints);

}  // namespace lists
}  // namespace tavo::detect
