#include "detect/text/word_forms.h"

#include <algorithm>

#include "detect/text/lower_case.h"
#include "detect/text/text_split.h"
#include "unicode/unicode.h"
#include "unicode/utf8.h"

namespace tavo::detect {
inline namespace text {

namespace {

// Lower-cases text that is all ASCII, where the simple lower case changes
// A to Z alone; false, leaving out unspecified, for any other text.
bool assignLowerAscii(std::string& out, std::string_view text) {
  out.resize(text.size());
  char* next = out.data();
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
    *next++ = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return true;
}

}  // namespace

// A text has no more code points than bytes.
void WordForms::CodePointBuffer::assign(std::string_view text) {
  char32_t* const begin = reserve(text.size());
  char32_t* next = begin;
  utf8::forEachCodePoint(text, [&](char32_t c) { *next++ = c; });
  size = static_cast<std::size_t>(next - begin);
}

void WordForms::reset(std::string_view typed) {
  startWord(typed);
  char32_t* const begin = codePoints_.reserve(typed.size());
  char32_t* next = begin;
  utf8::forEachCodePoint(typed, [&](char32_t c) {
    *next++ = c;
    noteCodePoint(c);
  });
  codePoints_.size = static_cast<std::size_t>(next - begin);
}

void WordForms::reset(std::string_view typed, std::u32string_view codePoints) {
  startWord(typed);
  char32_t* const begin = codePoints_.reserve(codePoints.size());
  std::copy(codePoints.begin(), codePoints.end(), begin);
  codePoints_.size = codePoints.size();
  for (const char32_t c : codePoints) noteCodePoint(c);
}

void WordForms::startWord(std::string_view typed) {
  typed_ = typed;
  haveLower_ = haveLowerCodePoints_ = haveConverted_ = haveConvertedCodePoints_ =
      haveLowerConverted_ = haveLowerConvertedCodePoints_ = haveConvertedWithoutLast_ = false;
  script_ = layout::Script::unknown;
  latinLetter_ = russianLetter_ = false;
}

// The letters typed are decided without the script tables: A to Z are the
// only Latin characters of ASCII, and the Russian letters are Cyrillic.
void WordForms::noteCodePoint(char32_t c) {
  if (layout::isLatinLetter(c)) {
    latinLetter_ = true;
    if (script_ == layout::Script::unknown) script_ = layout::Script::latin;
  } else if (layout::isRussianLetter(c)) {
    russianLetter_ = true;
    if (script_ == layout::Script::unknown) script_ = layout::Script::cyrillic;
  } else if (script_ == layout::Script::unknown && c >= 0x80) {
    if (unicode::isCyrillic(c)) {
      script_ = layout::Script::cyrillic;
    } else if (unicode::isLatin(c)) {
      script_ = layout::Script::latin;
    }
  }
}

std::string_view WordForms::lower() {
  if (!haveLower_) {
    // Only a word typed in Latin letters is likely to be all ASCII.
    if (script_ != layout::Script::latin || !assignLowerAscii(lower_, typed_)) {
      assignLowerSimple(lower_, typed_);
    }
    haveLower_ = true;
  }
  return lower_;
}

std::u32string_view WordForms::lowerCodePoints() {
  if (!haveLowerCodePoints_) {
    lowerCodePoints_.assign(lower());
    haveLowerCodePoints_ = true;
  }
  return lowerCodePoints_.view();
}

std::string_view WordForms::converted() {
  if (!haveConverted_) {
    layout::kEnglishRussian.assignConvert(converted_, script_, typed_);
    haveConverted_ = true;
  }
  return converted_;
}

std::u32string_view WordForms::convertedCodePoints() {
  if (!haveConvertedCodePoints_) {
    // Each code point maps to one, and no decoded code point nor key's
    // other character is one that encoding would replace: mapping the code
    // points gives what decoding converted() would.
    const std::u32string_view typed = codePoints_.view();
    char32_t* next = convertedCodePoints_.reserve(typed.size());
    const bool latin = script_ == layout::Script::latin;
    for (const char32_t c : typed) {
      const char32_t mapped =
          latin ? layout::kEnglishRussian.toOther(c) : layout::kEnglishRussian.toEnglish(c);
      *next++ = mapped != 0 ? mapped : c;
    }
    convertedCodePoints_.size = typed.size();
    haveConvertedCodePoints_ = true;
  }
  return convertedCodePoints_.view();
}

std::string_view WordForms::lowerConverted() {
  if (!haveLowerConverted_) {
    // Only a reading of a word not typed in Latin letters is likely to be
    // all ASCII.
    const std::string_view text = converted();
    if (script_ == layout::Script::latin || !assignLowerAscii(lowerConverted_, text)) {
      assignLowerSimple(lowerConverted_, text);
    }
    haveLowerConverted_ = true;
  }
  return lowerConverted_;
}

std::u32string_view WordForms::lowerConvertedCodePoints() {
  if (!haveLowerConvertedCodePoints_) {
    lowerConvertedCodePoints_.assign(lowerConverted());
    haveLowerConvertedCodePoints_ = true;
  }
  return lowerConvertedCodePoints_.view();
}

std::string_view WordForms::convertedWithoutLast() {
  if (!haveConvertedWithoutLast_) {
    layout::kEnglishRussian.assignConvert(convertedWithoutLast_, script_,
                                          withoutLastCodePoint(typed_));
    haveConvertedWithoutLast_ = true;
  }
  return convertedWithoutLast_;
}

}  // namespace text
}  // namespace tavo::detect
