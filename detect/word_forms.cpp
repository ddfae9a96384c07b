#include "detect/word_forms.h"

#include "detect/lower_case.h"
#include "detect/text_split.h"
#include "unicode/unicode.h"
#include "unicode/utf8.h"

namespace tavo::detect {

namespace {

// A text has no more code points than bytes.
void assignCodePoints(std::u32string& out, std::string_view text) {
  out.resize(text.size());
  char32_t* const begin = out.data();
  char32_t* next = begin;
  utf8::forEachCodePoint(text, [&](char32_t c) { *next++ = c; });
  out.resize(static_cast<std::size_t>(next - begin));
}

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

void WordForms::reset(std::string_view typed) {
  typed_ = typed;
  assignCodePoints(codePoints_, typed);
  scanScript();
}

void WordForms::reset(std::string_view typed, std::u32string_view codePoints) {
  typed_ = typed;
  codePoints_.assign(codePoints);
  scanScript();
}

void WordForms::scanScript() {
  haveLower_ = haveLowerCodePoints_ = haveConverted_ = haveConvertedCodePoints_ =
      haveLowerConverted_ = haveLowerConvertedCodePoints_ = haveConvertedWithoutLast_ = false;
  script_ = keymap::Script::unknown;
  latinLetter_ = russianLetter_ = false;
  // The letters typed are decided without the script tables: A to Z are
  // the only Latin characters of ASCII, and the Russian letters are
  // Cyrillic.
  for (const char32_t c : codePoints_) {
    if (keymap::isLatinLetter(c)) {
      latinLetter_ = true;
      if (script_ == keymap::Script::unknown) script_ = keymap::Script::latin;
    } else if (keymap::isRussianLetter(c)) {
      russianLetter_ = true;
      if (script_ == keymap::Script::unknown) script_ = keymap::Script::cyrillic;
    } else if (script_ == keymap::Script::unknown && c >= 0x80) {
      if (unicode::isCyrillic(c)) {
        script_ = keymap::Script::cyrillic;
      } else if (unicode::isLatin(c)) {
        script_ = keymap::Script::latin;
      }
    }
  }
}

std::string_view WordForms::lower() {
  if (!haveLower_) {
    // Only a word typed in Latin letters is likely to be all ASCII.
    if (script_ != keymap::Script::latin || !assignLowerAscii(lower_, typed_)) {
      assignLowerSimple(lower_, typed_);
    }
    haveLower_ = true;
  }
  return lower_;
}

std::u32string_view WordForms::lowerCodePoints() {
  if (!haveLowerCodePoints_) {
    assignCodePoints(lowerCodePoints_, lower());
    haveLowerCodePoints_ = true;
  }
  return lowerCodePoints_;
}

std::string_view WordForms::converted() {
  if (!haveConverted_) {
    keymap::assignConvertScript(converted_, script_, typed_);
    haveConverted_ = true;
  }
  return converted_;
}

std::u32string_view WordForms::convertedCodePoints() {
  if (!haveConvertedCodePoints_) {
    // Each code point maps to one, and no decoded code point nor key's
    // other character is one that encoding would replace: mapping the code
    // points gives what decoding converted() would.
    convertedCodePoints_.resize(codePoints_.size());
    const bool latin = script_ == keymap::Script::latin;
    for (std::size_t i = 0; i < codePoints_.size(); ++i) {
      const char32_t c = codePoints_[i];
      const char32_t mapped = latin ? keymap::latinToCyrillic(c) : keymap::cyrillicToLatin(c);
      convertedCodePoints_[i] = mapped != 0 ? mapped : c;
    }
    haveConvertedCodePoints_ = true;
  }
  return convertedCodePoints_;
}

std::string_view WordForms::lowerConverted() {
  if (!haveLowerConverted_) {
    // Only a reading of a word not typed in Latin letters is likely to be
    // all ASCII.
    const std::string_view text = converted();
    if (script_ == keymap::Script::latin || !assignLowerAscii(lowerConverted_, text)) {
      assignLowerSimple(lowerConverted_, text);
    }
    haveLowerConverted_ = true;
  }
  return lowerConverted_;
}

std::u32string_view WordForms::lowerConvertedCodePoints() {
  if (!haveLowerConvertedCodePoints_) {
    assignCodePoints(lowerConvertedCodePoints_, lowerConverted());
    haveLowerConvertedCodePoints_ = true;
  }
  return lowerConvertedCodePoints_;
}

std::string_view WordForms::convertedWithoutLast() {
  if (!haveConvertedWithoutLast_) {
    keymap::assignConvertScript(convertedWithoutLast_, script_, withoutLastCodePoint(typed_));
    haveConvertedWithoutLast_ = true;
  }
  return convertedWithoutLast_;
}

}  // namespace tavo::detect
