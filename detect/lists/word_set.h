// A set of words of no language, one compiled word list the detection layer
// asks only whether a word is there (the technical tokens, the longer
// English list). Built into the program and read in place, or compiled from
// text for tests.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "detect/lists/word_table.h"

namespace tavo::detect {
inline namespace lists {

class WordSet {
 public:
  // Whether an already lower-cased word is listed.
  bool contains(std::string_view lowerWord) const { return words_.contains(lowerWord); }
  bool empty() const { return words_.size() == 0; }
  std::size_t size() const { return words_.size(); }

  // One word a line, in any case; blank lines and lines starting with # are
  // skipped. what names the list in the log.
  static WordSet fromText(std::string_view text, std::string_view what);

  // The list dicts/<name>.txt built into the program; a notFound error when
  // it is not there.
  static Result<WordSet> builtIn(std::string_view name);

 private:
  // The compiled list given as text; null for a built-in list, which is
  // read in place from the executable.
  std::shared_ptr<const std::string> ownedImage_;
  WordTable words_;
};

// The key a typed word is looked up by in a WordSet: its Latin letters
// lower-cased, once up to two of the closing characters are taken off its
// end. Kept on the stack: the rules ask on the word path.
class LatinKey {
 public:
  // Longer words are looked up no further.
  static constexpr std::size_t kMaxLetters = 24;

  // Reads the key of codePoints, taking off the end up to two characters
  // for which isClosing holds; false when what is left is empty, longer than
  // kMaxLetters or holds a character that is no Latin letter.
  template <typename IsClosing>
  bool read(std::u32string_view codePoints, IsClosing isClosing) {
    constexpr std::size_t kMaxClosingCharacters = 2;
    std::u32string_view letters = codePoints;
    for (std::size_t i = 0;
         i < kMaxClosingCharacters && !letters.empty() && isClosing(letters.back()); ++i) {
      letters.remove_suffix(1);
    }
    return readLetters(letters);
  }

  // The letters as typed, and lower-cased.
  std::u32string_view letters() const { return letters_; }
  std::string_view lower() const { return {lower_.data(), letters_.size()}; }

 private:
  bool readLetters(std::u32string_view letters);

  std::u32string_view letters_;
  // Only the first letters_.size() bytes are ever read.
  std::array<char, kMaxLetters> lower_;
};

}  // namespace lists
}  // namespace tavo::detect
