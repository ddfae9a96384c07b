// Frequency dictionaries: one language's word list with the Snowball stems
// and frequency ranks of its words, read from its compiled image (the
// built-in lists in place from the executable's read-only data). Has
// answers whether a word (or, for Russian, an inflected form of a listed
// dictionary form) is a word of the language; fuzzyFind looks for a word
// one edit away. Lookups take no lock: each thread looks words up in scratch
// buffers and with stemmers of its own, which once warm make them free of
// allocation, and the images are never written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "detect/lists/dict_image.h"

namespace tavo::detect {
inline namespace lists {

class Dict {
 public:
  Dict();
  ~Dict();
  Dict(Dict&&) noexcept;
  Dict& operator=(Dict&&) noexcept;

  // "ru" or "en" (any other code gives a Dict without stems or morphology).
  const std::string& lang() const { return lang_; }

  // Whether word, in any case, is a word of the language: listed, listed
  // with ё written as е (Russian), sharing a stem of three or more code
  // points with a listed word, or (Russian) an inflected form that the
  // ending and consonant heuristics lead back to a listed form.
  bool has(std::string_view word) const;

  // The first candidate at one edit from word for which Has holds: all
  // insertions of a Russian letter (by position, then alphabet), then all
  // substitutions, then all deletions. The alphabet is Russian whatever the
  // language, so this is meant for the Russian dictionary.
  std::optional<std::string> fuzzyFind(std::string_view word) const;
  // Whether fuzzyFind finds a word. The edits are tried cheapest first
  // (deletions, substitutions, insertions), which changes only which word
  // would be found, so that a word one letter too long is answered after a
  // few lookups instead of after every insertion.
  bool hasWordAtOneEdit(std::string_view word) const;

  // Exact membership of an already lower-cased word in the list.
  bool containsWord(std::string_view lowerWord) const { return image_.words.contains(lowerWord); }
  // The 1-based position of the line on which the word first occurs,
  // counting accepted lines only; 0 when the word is not listed.
  std::int64_t rank(std::string_view lowerWord) const;
  bool containsStem(std::string_view stem) const { return image_.stems.contains(stem); }

  std::size_t wordCount() const { return image_.words.size(); }
  std::size_t stemCount() const { return image_.stems.size(); }

 private:
  friend Result<Dict> loadDictFromText(std::string_view lang, std::string_view text,
                                       std::string_view name);
  friend Result<Dict> loadDictNamed(std::string_view list, std::string_view lang);

  // What is known of a word before Has looks at it: the hash states of its
  // first bytes are in the calling thread's scratch; and its first
  // stemBytes bytes, codePoints code points, hold no ё, and whether a
  // prefix of them with at least three code points is a listed stem.
  struct KnownPrefix {
    std::size_t bytes = 0;
    std::size_t stemBytes = 0;
    std::size_t codePoints = 0;
    bool stemPrefix = false;
  };
  // Has for a word already lower-cased.
  bool hasLower(std::string_view lower, const KnownPrefix& known) const;
  // An edit of fuzzyFind's word: code points [from, to) replaced by letter.
  struct Edit {
    std::size_t from = 0;
    std::size_t to = 0;
    std::string_view letter;
  };
  enum class EditOrder { insertionsFirst, deletionsFirst };
  // The first edit, in the order given, whose candidate Has accepts; the
  // word re-encoded as valid UTF-8 and its offsets stay in the thread's
  // scratch.
  std::optional<Edit> findEdit(std::string_view word, EditOrder order) const;
  bool hasInflectedForm(std::string_view lower) const;
  // Whether the word's stem is listed; foldedStates are the hash states of
  // the prefixes of folded, the word with ё written as е.
  bool hasListedStem(std::string_view lower, std::string_view folded,
                     const std::vector<std::uint64_t>& foldedStates) const;
  bool hasDictionaryForm(const WordHashPrefix& variant) const;
  bool tooLongForAnyWord(std::size_t codePoints) const;
  void setImage(std::string_view lang, const DictImage& image);

  std::string lang_;
  bool russian_ = false;
  // Tells apart the dictionaries in the threads' memory of recent answers:
  // no two images ever get the same one.
  std::uint64_t id_ = 0;
  // The image of a list given as text; null for a built-in list, whose
  // image is part of the executable.
  std::unique_ptr<const std::string> ownedImage_;
  // The words with their ranks (the word set and the rank map in one) and
  // the stems.
  DictImage image_;
};

// The list built into the program as "dicts/" + lang + "_freq.txt".
// A list that is not there is a notFound error.
Result<Dict> loadDict(std::string_view lang);

// The built-in list "dicts/" + list + ".txt", read as a list of lang.
Result<Dict> loadDictNamed(std::string_view list, std::string_view lang);

// The same from a list's text, compiled by buildDictImage; name appears in
// error messages. A read error (a line over 64 KiB) comes with the words
// read before it.
Result<Dict> loadDictFromText(std::string_view lang, std::string_view text,
                              std::string_view name = "word list");

}  // namespace lists
}  // namespace tavo::detect
