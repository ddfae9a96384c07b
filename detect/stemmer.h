// The published Snowball stemmers: "english" (Porter2) for "en" and
// "russian" for "ru".
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct sb_stemmer;

namespace tavo::detect {

// One Snowball stemmer. Not safe for concurrent use: its result lives in
// the stemmer's own buffer.
class Stemmer {
 public:
  // A language other than "en" and "ru" gets no stemmer: every stem is empty.
  explicit Stemmer(std::string_view lang);

  // The stem of a UTF-8 word, valid until the next call.
  std::string_view stem(std::string_view word);

 private:
  struct Deleter {
    void operator()(sb_stemmer* stemmer) const;
  };
  std::unique_ptr<sb_stemmer, Deleter> stemmer_;
};

// The Snowball stem of word for "en" or "ru", the empty text for any other
// language. Creates a stemmer per call: for occasional use.
std::string stemWord(std::string_view word, std::string_view lang);

}  // namespace tavo::detect
