// What a correction types on screen for a word the detector judged wrong.
// The key that ended the word is the one being decided, so it has not
// reached the screen: only the word before it is erased, and the correction
// types the ending key itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavo {

namespace detect {
struct CheckResult;
}

inline namespace engine {

struct WordReplacement {
  std::int64_t deleteChars = 0;  // code points of the word on screen to erase
  std::string text;              // typed in their place
  // The key that ended the word is typed after text. False when the word
  // ended in ! or ? (or, in the default detection, /), which the buffer
  // keeps in the word: text already holds it, in its place after the
  // converted word and converted by its key where the verdict did so.
  bool typesBoundary = true;
};

// For a word as the buffer hands it on (ending in ! ? or / when one of those
// ended it) and the detector's verdict of wrong. Never erases more than the
// word left on screen, and never drops the ! or ? being typed.
WordReplacement replacementForWrongWord(std::string_view word, const detect::CheckResult& verdict);

// The word as undo or a retype learns it: the letters the correction
// converted, without the punctuation it carried after them (a trailing
// mark, or the ! or ? that ended the word), so that the word is left alone
// however it ends next time.
std::string learnedWord(std::string_view word, const detect::CheckResult& verdict);

// For a word ended by Enter, which is all on screen: the converted word and
// its trailing punctuation replace it, and the Enter follows.
WordReplacement replacementAtEnter(std::string_view word, const detect::CheckResult& verdict);

}  // namespace engine
}  // namespace tavo
