// Small word lists for the detector's tests and fuzzing, in the format of
// the lists built into the program. Each entry is here for a case: a word
// the detector must find, a lemma that morphology leads back to, or a word
// that makes a typed English word look Russian.
#pragma once

#include <string_view>

namespace tavo::detect::testing {

// Dictionary forms by descending frequency.
inline constexpr std::string_view kRussianList =
    "и\n"
    "в\n"
    "не\n"
    "на\n"
    "я\n"
    "что\n"
    "быть\n"
    "вы\n"
    "как\n"
    "дело\n"
    "рука\n"
    "привет\n"
    "делать\n"
    "книга\n"
    "сказать\n"
    "показать\n"
    "попросить\n"
    "выпустить\n"
    "хоть\n"
    "их\n"
    "ещё\n"
    "ерш\n"
    "ерзать\n";

inline constexpr std::string_view kEnglishList =
    "a\n"
    "am an as at be by\n"
    "b\n"
    "her\n"
    "hello\n"
    "i\n"
    "the\n"
    "there\n"
    "this\n"
    "to\n";

}  // namespace tavo::detect::testing
