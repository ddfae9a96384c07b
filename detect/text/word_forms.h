// The forms of one word that the detection layer's rules read: its code
// points, its lower-cased bytes, its reading on the other layout and that
// reading lower-cased, and the facts of its script. Each form is computed
// at most once per word, when a rule first asks for it, into buffers kept
// from word to word, so that judging a word stops allocating once the
// buffers have grown to the longest word judged. Not safe to share between
// threads; the layer keeps its own under its lock.
#pragma once

#include <string>
#include <string_view>

#include "layout/layout_conversion.h"

namespace tavo::detect {
inline namespace text {

class WordForms {
 public:
  // Forgets the word before and takes typed, which must outlive every use
  // of the forms until the next reset.
  void reset(std::string_view typed);
  // The same for a word whose code points are known already (a part of a
  // word being judged).
  void reset(std::string_view typed, std::u32string_view codePoints);

  std::string_view typed() const { return typed_; }
  std::u32string_view codePoints() const { return codePoints_.view(); }
  // As layout::detectScript(typed()).
  layout::Script script() const { return script_; }
  // Both a Latin and a Russian letter (as isMixedScript in
  // detect/text/word_shape.h).
  bool mixedScript() const { return latinLetter_ && russianLetter_; }

  // As lowerSimple(typed()).
  std::string_view lower();
  // The code points of lower().
  std::u32string_view lowerCodePoints();
  // The reading on the other layout: layout::kEnglishRussian.convert(script(),
  // typed()).
  std::string_view converted();
  // The code points of converted().
  std::u32string_view convertedCodePoints();
  // As lowerSimple(converted()).
  std::string_view lowerConverted();
  // The code points of lowerConverted().
  std::u32string_view lowerConvertedCodePoints();
  // The reading on the other layout of typed() without its last code
  // point.
  std::string_view convertedWithoutLast();

 private:
  // Code points in a buffer that only grows, so that no word pays for
  // clearing it: the first size of them are the form.
  struct CodePointBuffer {
    std::u32string buffer;
    std::size_t size = 0;

    std::u32string_view view() const { return {buffer.data(), size}; }
    char32_t* reserve(std::size_t n) {
      if (buffer.size() < n) buffer.resize(n);
      return buffer.data();
    }
    // Decodes text into the buffer.
    void assign(std::string_view text);
  };

  void startWord(std::string_view typed);
  void noteCodePoint(char32_t c);

  std::string_view typed_;
  CodePointBuffer codePoints_;
  layout::Script script_ = layout::Script::unknown;
  bool latinLetter_ = false;
  bool russianLetter_ = false;

  bool haveLower_ = false;
  bool haveLowerCodePoints_ = false;
  bool haveConverted_ = false;
  bool haveConvertedCodePoints_ = false;
  bool haveLowerConverted_ = false;
  bool haveLowerConvertedCodePoints_ = false;
  bool haveConvertedWithoutLast_ = false;
  std::string lower_;
  CodePointBuffer lowerCodePoints_;
  std::string converted_;
  CodePointBuffer convertedCodePoints_;
  std::string lowerConverted_;
  CodePointBuffer lowerConvertedCodePoints_;
  std::string convertedWithoutLast_;
};

}  // namespace text
}  // namespace tavo::detect
