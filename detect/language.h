// The language a word was judged to be meant in. The dictionary rules and
// the detection layer each keep a language context of this kind.
#pragma once

namespace tavo::detect {

enum class Language { undecided, russian, english };

}  // namespace tavo::detect
