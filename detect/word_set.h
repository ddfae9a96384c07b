// A set of words of no language, one compiled word list the detection layer
// asks only whether a word is there (the technical tokens, the longer
// English list). Built into the program and read in place, or compiled from
// text for tests.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "detect/word_table.h"

namespace tavo::detect {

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

}  // namespace tavo::detect
