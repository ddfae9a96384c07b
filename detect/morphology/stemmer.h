// The published Snowball stemmers: "english" (Porter2) for "en" and
// "russian" for "ru". The Russian one runs as this file's own rendering of
// the algorithm, which gives libstemmer's stems at a fraction of the cost;
// libstemmer stems what it does not take (words with code points above
// U+07FF or invalid UTF-8) and the English words.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sb_stemmer;

namespace tavo::detect {
inline namespace morphology {

// One Snowball stemmer. Not safe for concurrent use: its result lives in
// the stemmer's own buffer.
class Stemmer {
 public:
  // A language other than "en" and "ru" gets no stemmer: every stem is empty.
  explicit Stemmer(std::string_view lang);

  // The stem of a UTF-8 word, valid until the next call and while the word
  // lives.
  std::string_view stem(std::string_view word);

 private:
  struct Deleter {
    void operator()(sb_stemmer* stemmer) const;
  };
  // The Russian stem, nullopt for a word left to libstemmer.
  std::optional<std::string_view> russianStem(std::string_view word);
  std::string_view snowballStem(std::string_view word);

  std::unique_ptr<sb_stemmer, Deleter> stemmer_;
  bool russian_ = false;
  // A Russian stem with ё written as е; other stems are views of the word.
  std::string result_;
};

// The Snowball stem of word for "en" or "ru", the empty text for any other
// language. Creates a stemmer per call: for occasional use.
std::string stemWord(std::string_view word, std::string_view lang);

}  // namespace morphology
}  // namespace tavo::detect
