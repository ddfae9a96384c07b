// The letters between the US English layout and another on the same keys:
// what the keys that typed a text type on the other layout (ghbdtn is
// привет, руддщ is hello), and the classes of keys the detection and the
// word buffer ask about (the punctuation keys that carry a Russian letter,
// the one-letter words typed on a letter key). A conversion is built from
// two key tables and a few facts about the other language; the English and
// Russian one is a constant, and another layout is one more table and its
// facts. Immutable, safe from any thread. Every conversion maps code point
// to code point, so a converted text has as many code points as its input.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "layout/keyboard_layout.h"
#include "layout/script.h"

namespace tavo::layout {

// A character typed on the English layout and what its key types on the
// other one.
struct KeyPair {
  char32_t typed;
  char32_t other;
};

// What a conversion between the English layout and another is made of.
struct ConversionData {
  const KeyTable* english;
  const KeyTable* other;
  // Letters that keyboards also put on another key, converted from there
  // too; back, such a letter goes to its key of the tables.
  std::span<const KeyPair> extraLetterKeys;
  // The other language's one-letter words, in lower case.
  std::u32string_view oneLetterWords;
  // The other layout's symbols the word rules read on the shifted digit
  // keys, by what those keys type on the English layout.
  std::span<const KeyPair> shiftedDigitSymbols;
};

class LayoutConversion {
 public:
  constexpr explicit LayoutConversion(const ConversionData& data)
      : english_(data.english),
        other_(data.other),
        oneLetterWords_(data.oneLetterWords),
        shiftedDigitSymbols_(data.shiftedDigitSymbols) {
    const KeyTable& english = *english_;
    const KeyTable& other = *other_;
    char32_t lowest = 0;
    for (const KeyCaps& caps : other) {
      for (const char32_t c : {caps.plain, caps.shifted}) {
        if (isCyrillicLetter(c) && (lowest == 0 || c < lowest)) lowest = c;
      }
    }
    otherBase_ = lowest & ~char32_t{0xFF};
    const auto add = [&](char32_t typed, char32_t letter, std::uint8_t kind) {
      if (typed >= kAsciiCount || !isCyrillicLetter(letter)) return;
      toOther_[typed] = letter;
      if (!isLatinLetter(typed)) keyKinds_[typed] = kind;
      char32_t& back = toEnglish_[letter - otherBase_];
      if (back == 0) back = typed;
    };
    for (std::size_t i = 0; i < kMainKeyCount; ++i) {
      add(english[i].plain, other[i].plain, kPlainLetterKey);
      add(english[i].shifted, other[i].shifted, kShiftedLetterKey);
    }
    for (const KeyPair& extra : data.extraLetterKeys) {
      add(extra.typed, extra.other, kPlainLetterKey);
    }
    fullStopKey_ = englishKeyOf(U'.');
  }

  // Per code point: the other layout's letter on the key of a character
  // typed on the English layout, and back. 0 when the code point has none.
  constexpr char32_t toOther(char32_t c) const { return c < kAsciiCount ? toOther_[c] : 0; }
  constexpr char32_t toEnglish(char32_t c) const {
    return c >= otherBase_ && c - otherBase_ < kOtherSpan ? toEnglish_[c - otherBase_] : 0;
  }

  // The English layout's punctuation keys that carry a letter of the other
  // one without Shift (for Russian: , . ; ' [ ] ` and the backslash).
  constexpr bool isLetterPunctKey(char32_t c) const {
    return c < kAsciiCount && keyKinds_[c] == kPlainLetterKey;
  }
  // The English layout's punctuation typed with Shift on a key that types a
  // capital letter of the other one (for Russian: " : < > { } ~, Э Ж Б Ю Х
  // Ъ Ё).
  constexpr bool isShiftedLetterKey(char32_t c) const {
    return c < kAsciiCount && keyKinds_[c] == kShiftedLetterKey;
  }

  // The other language's one-letter word typed with a letter key (f → а,
  // d → в for Russian); 0 when there is none. Looked up exactly as typed.
  constexpr char32_t oneLetterWord(char32_t typed) const {
    const char32_t letter = toOther(typed);
    return letter != 0 && oneLetterWords_.find(letter) != std::u32string_view::npos ? letter : 0;
  }

  // The other layout's symbol the word rules read on the key of a shifted
  // digit-row symbol (@ → ", # → № for Russian); 0 for any other character.
  constexpr char32_t shiftedDigitSymbol(char32_t typed) const {
    for (const KeyPair& pair : shiftedDigitSymbols_) {
      if (pair.typed == typed) return pair.other;
    }
    return 0;
  }
  constexpr bool isShiftedDigitKey(char32_t c) const { return shiftedDigitSymbol(c) != 0; }

  // What the English layout types on the key that types c on the other
  // layout, Shift as there (for Russian: / for the full stop, @ for the
  // double quote, : for Ж); 0 when no key types c.
  constexpr char32_t englishKeyOf(char32_t c) const {
    for (std::size_t i = 0; i < kMainKeyCount; ++i) {
      if ((*other_)[i].plain == c) return (*english_)[i].plain;
      if ((*other_)[i].shifted == c) return (*english_)[i].shifted;
    }
    return 0;
  }

  // The characters that end a word and stay in it: ! and ?, and the key of
  // the other layout's full stop, which only the default detection's word
  // buffer keeps.
  constexpr bool endsWordAttached(char32_t c) const { return isKeptPunct(c) || c == fullStopKey_; }

  std::string toOther(std::string_view text) const;
  std::string toEnglish(std::string_view text) const;

  // The same conversions written over out, whose capacity is kept: a caller
  // that converts word after word into one buffer stops allocating once the
  // buffer has grown to its longest word.
  void assignToOther(std::string& out, std::string_view text) const;
  void assignToEnglish(std::string& out, std::string_view text) const;
  void assignConvert(std::string& out, Script from, std::string_view text) const;

  // Away from a known script: latin goes to the other layout, any other
  // script to the English one.
  std::string convert(Script from, std::string_view text) const;

  // In the direction the text's own letters call for: to the English layout
  // when it holds a Russian letter, else the other way.
  std::string convertByScript(std::string_view text) const;

 private:
  static constexpr std::size_t kAsciiCount = 128;
  static constexpr char32_t kOtherSpan = 0x100;
  static constexpr std::uint8_t kPlainLetterKey = 1;
  static constexpr std::uint8_t kShiftedLetterKey = 2;

  std::array<char32_t, kAsciiCount> toOther_{};
  std::array<char32_t, kOtherSpan> toEnglish_{};
  std::array<std::uint8_t, kAsciiCount> keyKinds_{};
  const KeyTable* english_;
  const KeyTable* other_;
  char32_t otherBase_ = 0;
  char32_t fullStopKey_ = 0;
  std::u32string_view oneLetterWords_;
  std::span<const KeyPair> shiftedDigitSymbols_;
};

// ё sits on two keys: the grave accent and, on some keyboards, the
// backslash.
inline constexpr KeyPair kRussianExtraLetterKeys[] = {{U'\\', U'ё'}};
inline constexpr KeyPair kRussianShiftedDigitSymbols[] = {
    {U'@', U'"'}, {U'#', U'№'}, {U'$', U'%'}, {U'%', U':'},
    {U'^', U','}, {U'&', U'.'}, {U'*', U';'},
};

inline constexpr LayoutConversion kEnglishRussian{
    ConversionData{&kUsEnglishKeys, &kStandardRussianKeys, kRussianExtraLetterKeys, U"авоксяиу",
                   kRussianShiftedDigitSymbols}};

}  // namespace tavo::layout
