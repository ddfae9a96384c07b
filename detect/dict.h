// Frequency dictionaries: one language's word list with the Snowball stems
// and frequency ranks of its words. Has answers whether a word (or, for
// Russian, an inflected form of a listed dictionary form) is a word of the
// language; fuzzyFind looks for a word one edit away.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "detect/word_table.h"

namespace tavo::detect {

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

  // Exact membership of an already lower-cased word in the list.
  bool containsWord(std::string_view lowerWord) const { return words_.contains(lowerWord); }
  // The 1-based position of the line on which the word first occurs,
  // counting accepted lines only; 0 when the word is not listed.
  std::int64_t rank(std::string_view lowerWord) const;
  bool containsStem(std::string_view stem) const { return stems_.contains(stem); }

  std::size_t wordCount() const { return words_.size(); }
  std::size_t stemCount() const { return stems_.size(); }

 private:
  struct Workspace;
  friend Result<Dict> loadDictFromText(std::string_view lang, std::string_view text,
                                       std::string_view name);

  void addLine(std::string_view lowerWord, std::uint32_t position);
  bool hasLocked(std::string_view word) const;
  bool hasInflectedFormLocked(std::string_view lowerWord) const;
  bool hasDictionaryFormLocked(std::string_view variant) const;
  bool tooLongForAnyWord(std::size_t codePoints) const;

  std::string lang_;
  // The words with their ranks: the word set and the rank map in one.
  WordTable words_;
  WordTable stems_;
  std::size_t longestWord_ = 0;  // in code points
  std::size_t longestStem_ = 0;
  // The stemmer and scratch buffers under one lock, so that a Dict can be
  // read from any thread while the lookups allocate nothing once warm.
  std::unique_ptr<Workspace> work_;
};

// Loads the list built into the program as "dicts/" + lang + "_freq.txt".
// A list that is not there is a notFound error. A read error (a line over
// 64 KiB) comes with the words read before it.
Result<Dict> loadDict(std::string_view lang);

// The same from a list's text; name appears in error messages.
Result<Dict> loadDictFromText(std::string_view lang, std::string_view text,
                              std::string_view name = "word list");

// Whether every code point of word may appear in a list of lang: for "en" a
// Latin letter, hyphen or apostrophe; for "ru" a Cyrillic letter or hyphen;
// for any other language everything.
bool matchesDictScript(std::string_view word, std::string_view lang);

}  // namespace tavo::detect
