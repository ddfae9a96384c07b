#include "detect/keymap.h"

#include <array>
#include <utility>

#include "unicode/unicode.h"
#include "unicode/utf8.h"

namespace tavo::keymap {

namespace {

struct KeyPair {
  char32_t key;
  char32_t letter;
};

// Row by row, the n-th key carries the n-th letter. ё sits on two keys, the
// grave accent and the backslash.
constexpr KeyPair kLatinToCyrillic[] = {
    {U'q', U'й'}, {U'w', U'ц'}, {U'e', U'у'}, {U'r', U'к'},  {U't', U'е'},  {U'y', U'н'},
    {U'u', U'г'}, {U'i', U'ш'}, {U'o', U'щ'}, {U'p', U'з'},  {U'[', U'х'},  {U']', U'ъ'},
    {U'a', U'ф'}, {U's', U'ы'}, {U'd', U'в'}, {U'f', U'а'},  {U'g', U'п'},  {U'h', U'р'},
    {U'j', U'о'}, {U'k', U'л'}, {U'l', U'д'}, {U';', U'ж'},  {U'\'', U'э'}, {U'z', U'я'},
    {U'x', U'ч'}, {U'c', U'с'}, {U'v', U'м'}, {U'b', U'и'},  {U'n', U'т'},  {U'm', U'ь'},
    {U',', U'б'}, {U'.', U'ю'}, {U'`', U'ё'}, {U'\\', U'ё'}, {U'Q', U'Й'},  {U'W', U'Ц'},
    {U'E', U'У'}, {U'R', U'К'}, {U'T', U'Е'}, {U'Y', U'Н'},  {U'U', U'Г'},  {U'I', U'Ш'},
    {U'O', U'Щ'}, {U'P', U'З'}, {U'{', U'Х'}, {U'}', U'Ъ'},  {U'A', U'Ф'},  {U'S', U'Ы'},
    {U'D', U'В'}, {U'F', U'А'}, {U'G', U'П'}, {U'H', U'Р'},  {U'J', U'О'},  {U'K', U'Л'},
    {U'L', U'Д'}, {U':', U'Ж'}, {U'"', U'Э'}, {U'Z', U'Я'},  {U'X', U'Ч'},  {U'C', U'С'},
    {U'V', U'М'}, {U'B', U'И'}, {U'N', U'Т'}, {U'M', U'Ь'},  {U'<', U'Б'},  {U'>', U'Ю'},
    {U'~', U'Ё'},
};
static_assert(std::size(kLatinToCyrillic) == 67);

// When ё goes back to the English layout it becomes the grave accent, the
// key ё occupies on the standard ЙЦУКЕН keyboard.
constexpr char32_t kLowerYoKey = U'`';

constexpr char32_t kCyrillicBase = 0x400;
constexpr std::size_t kCyrillicSpan = 0x60;  // U+0400..U+045F covers every letter of the table

struct Tables {
  std::array<char32_t, 128> latinToCyrillic{};
  std::array<char32_t, kCyrillicSpan> cyrillicToLatin{};
};

constexpr Tables buildTables() {
  Tables t;
  for (const KeyPair& p : kLatinToCyrillic) t.latinToCyrillic[p.key] = p.letter;
  for (const KeyPair& p : kLatinToCyrillic) {
    char32_t& back = t.cyrillicToLatin[p.letter - kCyrillicBase];
    if (back == 0) back = p.key;
  }
  t.cyrillicToLatin[U'ё' - kCyrillicBase] = kLowerYoKey;
  return t;
}

constexpr Tables kTables = buildTables();

constexpr std::pair<char32_t, char32_t> kOneLetterWords[] = {
    {U'f', U'а'}, {U'd', U'в'}, {U'j', U'о'}, {U'r', U'к'},
    {U'c', U'с'}, {U'z', U'я'}, {U'b', U'и'}, {U'e', U'у'},
};

constexpr std::pair<char32_t, char32_t> kShiftedDigitSymbols[] = {
    {U'@', U'"'}, {U'#', U'№'}, {U'$', U'%'}, {U'%', U':'},
    {U'^', U','}, {U'&', U'.'}, {U'*', U';'},
};

// A word that the keys typed is short; one that fits is written on the stack
// and copied once.
constexpr std::size_t kMaxStackBytes = 64;
// No code point's UTF-8 form, nor U+FFFD for an invalid byte, nor a key's
// other character, is more than three times as long as what it replaces.
constexpr std::size_t kMaxGrowth = 3;

template <typename Map>
std::string mapText(std::string_view text, std::size_t reserve, Map map) {
  const auto mapOne = [&](char32_t c) {
    const char32_t mapped = map(c);
    return mapped != 0 ? mapped : c;
  };
  if (text.size() <= kMaxStackBytes) {
    char buf[kMaxStackBytes * kMaxGrowth + 4];
    std::size_t n = 0;
    utf8::forEachCodePoint(text, [&](char32_t c) { n += utf8::encodeTo(buf + n, mapOne(c)); });
    return std::string(buf, n);
  }
  std::string out;
  out.reserve(reserve);
  utf8::forEachCodePoint(text, [&](char32_t c) { utf8::append(out, mapOne(c)); });
  return out;
}

// The keys and the letters they carry are one- and two-byte code points,
// written here without a call; the rest go through the encoder.
template <typename Map>
void mapInto(std::string& out, std::string_view text, Map map) {
  out.resize(text.size() * kMaxGrowth + 4);
  char* const begin = out.data();
  char* next = begin;
  utf8::forEachCodePoint(text, [&](char32_t c) {
    const char32_t mapped = map(c);
    const char32_t cp = mapped != 0 ? mapped : c;
    if (cp < 0x80) {
      *next++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
      *next++ = static_cast<char>(0xC0 | cp >> 6);
      *next++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      next += utf8::encodeTo(next, cp);
    }
  });
  out.resize(static_cast<std::size_t>(next - begin));
}

}  // namespace

std::string_view scriptName(Script script) {
  switch (script) {
    case Script::latin:
      return "latin";
    case Script::cyrillic:
      return "cyrillic";
    case Script::unknown:
      break;
  }
  return "unknown";
}

char32_t latinToCyrillic(char32_t c) {
  return c < 128 ? kTables.latinToCyrillic[c] : 0;
}

char32_t cyrillicToLatin(char32_t c) {
  if (c < kCyrillicBase || c >= kCyrillicBase + kCyrillicSpan) return 0;
  return kTables.cyrillicToLatin[c - kCyrillicBase];
}

char32_t oneLetterWord(char32_t typed) {
  for (const auto& [key, word] : kOneLetterWords) {
    if (key == typed) return word;
  }
  return 0;
}

char32_t shiftedDigitSymbol(char32_t typed) {
  for (const auto& [key, symbol] : kShiftedDigitSymbols) {
    if (key == typed) return symbol;
  }
  return 0;
}

bool isLayoutPunctKey(char32_t c) {
  switch (c) {
    case U',':
    case U'.':
    case U';':
    case U'\'':
    case U'[':
    case U']':
    case U'`':
    case U'\\':
      return true;
    default:
      return false;
  }
}

bool hasCyrillic(std::string_view text) {
  // Russian letters are two-byte sequences; scanning bytes for their lead
  // bytes first would save little, so decode plainly and stop early.
  std::size_t pos = 0;
  while (pos < text.size()) {
    const utf8::Decoded d = utf8::decode(text, pos);
    if (isRussianLetter(d.cp)) return true;
    pos += d.length;
  }
  return false;
}

Script detectScript(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const utf8::Decoded d = utf8::decode(text, pos);
    if (unicode::isCyrillic(d.cp)) return Script::cyrillic;
    if (unicode::isLatin(d.cp)) return Script::latin;
    pos += d.length;
  }
  return Script::unknown;
}

// A Latin key is one byte and its Russian letter two, so the Russian text
// needs at most twice the input's bytes.
std::string qwertyToRussian(std::string_view text) {
  return mapText(text, text.size() * 2, latinToCyrillic);
}

std::string russianToQwerty(std::string_view text) {
  return mapText(text, text.size(), cyrillicToLatin);
}

void assignQwertyToRussian(std::string& out, std::string_view text) {
  mapInto(out, text, [](char32_t c) { return latinToCyrillic(c); });
}

void assignRussianToQwerty(std::string& out, std::string_view text) {
  mapInto(out, text, [](char32_t c) { return cyrillicToLatin(c); });
}

void assignConvertScript(std::string& out, Script from, std::string_view text) {
  if (from == Script::latin) {
    assignQwertyToRussian(out, text);
  } else {
    assignRussianToQwerty(out, text);
  }
}

std::string convertScript(Script from, std::string_view text) {
  return from == Script::latin ? qwertyToRussian(text) : russianToQwerty(text);
}

std::string convertByScript(std::string_view text) {
  return hasCyrillic(text) ? russianToQwerty(text) : qwertyToRussian(text);
}

}  // namespace tavo::keymap
