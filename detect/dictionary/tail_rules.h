// Whether the last character of a word typed on the English layout is a
// Russian letter or punctuation. Eight punctuation keys carry Russian letters
// (the full-stop key is ю, the comma key б), so ltkf. may be делаю or дела
// followed by a full stop. These rules decide by the Russian list's ranks.
#pragma once

#include <cstdint>
#include <string_view>

namespace tavo::detect {
inline namespace lists {
class Dict;
}  // namespace lists
}  // namespace tavo::detect

namespace tavo::detect {
inline namespace dictionary {

// The rank of word's dictionary form in the Russian list: the word's own
// rank when listed, else the best rank among the forms that lemmaSuffixes
// give for its ending (делаю → делать); 0 when none is listed.
std::int64_t lemmaRank(const Dict& ruDict, std::string_view word);

// The rank of the word's dictionary form for any inflection: lemmaRank, or
// else the best rank among the listed words made of the word without its
// inflectional ending and a dictionary form's ending (руку → рука,
// проверку → проверка); 0 when none is listed.
std::int64_t inflectedFormRank(const Dict& ruDict, std::string_view word);

// full is a converted word whose last letter came from a punctuation key and
// prefix is full without it. True when that last character is punctuation:
// full is not listed, and either no dictionary form of full is ranked or
// prefix is more than twenty times as frequent as it.
bool tailIsPunctuation(const Dict& ruDict, std::string_view full, std::string_view prefix);

// For a QWERTY word whose last key is a punctuation key that carries a
// Russian letter: whether that key is the letter, that is, the whole word
// converts to a Russian word whose tail is not punctuation.
bool qwertyTailIsLetter(const Dict& ruDict, std::string_view qwertyWord);
// The same given the word's Russian reading, full, and the reading of the
// word without its last key, prefix.
bool russianTailIsLetter(const Dict& ruDict, std::string_view full, std::string_view prefix);

}  // namespace dictionary
}  // namespace tavo::detect
