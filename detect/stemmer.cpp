/*
 * Stems UTF-8 words with the Snowball algorithm picked by language code; a code without one leaves
 * stemmer_ null, which later calls answer with an empty view.
 */
#include "detect/stemmer.h"

#include <libstemmer.h>

#include <climits>

namespace tavo::detect {

namespace {

const char* snowballAlgorithm(std::string_view lang) {
  if (lang == "en") return "english";
  if (lang == "ru") return "russian";
  return nullptr;
}

}  // namespace

void Stemmer::Deleter::operator()(sb_stemmer* stemmer) const {
  sb_stemmer_delete(stemmer);
}

Stemmer::Stemmer(std::string_view lang) {
  if (const char* algorithm = snowballAlgorithm(lang)) {
    stemmer_.reset(sb_stemmer_new(algorithm, "UTF_8"));
  }
}

std::string_view Stemmer::stem(std::string_view word) {
  // Snowball takes the length as an int, so a longer word is turned away before the cast below
  // could change its size.
  if (!stemmer_ || word.empty() || word.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const sb_symbol* stemmed =
      sb_stemmer_stem(stemmer_.get(), reinterpret_cast<const sb_symbol*>(word.data()),
                      static_cast<int>(word.size()));
  // Snowball answers null only when it runs out of memory.
  if (stemmed == nullptr) return {};
  return {reinterpret_cast<const char*>(stemmed),
          static_cast<std::size_t>(sb_stemmer_length(stemmer_.get()))};
}

std::string stemWord(std::string_view word, std::string_view lang) {
  Stemmer stemmer(lang);
  // Copies the stem while stemmer still owns the bytes the view points to.
  return std::string(stemmer.stem(word));
}

}  // namespace tavo::detect
