// A keyboard layout: what each key of the main block types, without and
// with Shift. The US English and the standard Russian layouts of Windows
// are tables here; the Russian layout the user has installed is read key by
// key through the system (the typewriter variant puts its punctuation
// elsewhere). Another layout is one more table. Immutable once built, safe
// from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace tavo::layout {

// What a key types without and with Shift; 0 when nothing.
struct KeyCaps {
  char32_t plain = 0;
  char32_t shifted = 0;

  friend bool operator==(const KeyCaps&, const KeyCaps&) = default;
};

// The keys of the main block that type characters, row by row: the digit
// row from the grave accent to the equals key, then the three rows of
// letters, each with the punctuation keys at its end.
inline constexpr std::size_t kMainKeyCount = 47;
using KeyTable = std::array<KeyCaps, kMainKeyCount>;

// Their Windows virtual-key codes, to read an installed layout by.
inline constexpr std::array<std::uint8_t, kMainKeyCount> kMainVirtualKeys = {
    0xC0, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x30, 0xBD, 0xBB, 0x51, 0x57, 0x45,
    0x52, 0x54, 0x59, 0x55, 0x49, 0x4F, 0x50, 0xDB, 0xDD, 0xDC, 0x41, 0x53, 0x44, 0x46, 0x47, 0x48,
    0x4A, 0x4B, 0x4C, 0xBA, 0xDE, 0x5A, 0x58, 0x43, 0x56, 0x42, 0x4E, 0x4D, 0xBC, 0xBE, 0xBF,
};

inline constexpr KeyTable kUsEnglishKeys = {{
    {U'`', U'~'},  {U'1', U'!'},  {U'2', U'@'}, {U'3', U'#'}, {U'4', U'$'}, {U'5', U'%'},
    {U'6', U'^'},  {U'7', U'&'},  {U'8', U'*'}, {U'9', U'('}, {U'0', U')'}, {U'-', U'_'},
    {U'=', U'+'},  {U'q', U'Q'},  {U'w', U'W'}, {U'e', U'E'}, {U'r', U'R'}, {U't', U'T'},
    {U'y', U'Y'},  {U'u', U'U'},  {U'i', U'I'}, {U'o', U'O'}, {U'p', U'P'}, {U'[', U'{'},
    {U']', U'}'},  {U'\\', U'|'}, {U'a', U'A'}, {U's', U'S'}, {U'd', U'D'}, {U'f', U'F'},
    {U'g', U'G'},  {U'h', U'H'},  {U'j', U'J'}, {U'k', U'K'}, {U'l', U'L'}, {U';', U':'},
    {U'\'', U'"'}, {U'z', U'Z'},  {U'x', U'X'}, {U'c', U'C'}, {U'v', U'V'}, {U'b', U'B'},
    {U'n', U'N'},  {U'm', U'M'},  {U',', U'<'}, {U'.', U'>'}, {U'/', U'?'},
}};

inline constexpr KeyTable kStandardRussianKeys = {{
    {U'ё', U'Ё'}, {U'1', U'!'},  {U'2', U'"'}, {U'3', U'№'}, {U'4', U';'}, {U'5', U'%'},
    {U'6', U':'}, {U'7', U'?'},  {U'8', U'*'}, {U'9', U'('}, {U'0', U')'}, {U'-', U'_'},
    {U'=', U'+'}, {U'й', U'Й'},  {U'ц', U'Ц'}, {U'у', U'У'}, {U'к', U'К'}, {U'е', U'Е'},
    {U'н', U'Н'}, {U'г', U'Г'},  {U'ш', U'Ш'}, {U'щ', U'Щ'}, {U'з', U'З'}, {U'х', U'Х'},
    {U'ъ', U'Ъ'}, {U'\\', U'/'}, {U'ф', U'Ф'}, {U'ы', U'Ы'}, {U'в', U'В'}, {U'а', U'А'},
    {U'п', U'П'}, {U'р', U'Р'},  {U'о', U'О'}, {U'л', U'Л'}, {U'д', U'Д'}, {U'ж', U'Ж'},
    {U'э', U'Э'}, {U'я', U'Я'},  {U'ч', U'Ч'}, {U'с', U'С'}, {U'м', U'М'}, {U'и', U'И'},
    {U'т', U'Т'}, {U'ь', U'Ь'},  {U'б', U'Б'}, {U'ю', U'Ю'}, {U'.', U','},
}};

// Reads what one key types in a layout installed on the system; nullopt
// when there is no such layout or the key cannot be read.
using ReadKey = std::function<std::optional<KeyCaps>(std::uint8_t virtualKey)>;

class KeyboardLayout {
 public:
  constexpr explicit KeyboardLayout(const KeyTable& keys) : keys_(keys) {}

  // The layout read key by key through read, in the order of
  // kMainVirtualKeys. A key that reads as nothing, or as a letter where
  // standard has none (a layout of another kind), keeps standard's
  // characters; without a reader the layout is standard.
  static KeyboardLayout read(const KeyboardLayout& standard, const ReadKey& read);

  constexpr const KeyTable& keys() const { return keys_; }

 private:
  KeyTable keys_;
};

inline constexpr KeyboardLayout kUsEnglish{kUsEnglishKeys};
inline constexpr KeyboardLayout kStandardRussian{kStandardRussianKeys};

}  // namespace tavo::layout
