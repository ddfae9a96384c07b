#include "layout/layout_conversion.h"

#include "unicode/utf8.h"

namespace tavo::layout {

namespace {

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

// A Latin key is one byte and its Russian letter two, so the Russian text
// needs at most twice the input's bytes.
std::string LayoutConversion::toOther(std::string_view text) const {
  return mapText(text, text.size() * 2, [this](char32_t c) { return toOther(c); });
}

std::string LayoutConversion::toEnglish(std::string_view text) const {
  return mapText(text, text.size(), [this](char32_t c) { return toEnglish(c); });
}

void LayoutConversion::assignToOther(std::string& out, std::string_view text) const {
  mapInto(out, text, [this](char32_t c) { return toOther(c); });
}

void LayoutConversion::assignToEnglish(std::string& out, std::string_view text) const {
  mapInto(out, text, [this](char32_t c) { return toEnglish(c); });
}

void LayoutConversion::assignConvert(std::string& out, Script from, std::string_view text) const {
  if (from == Script::latin) {
    assignToOther(out, text);
  } else {
    assignToEnglish(out, text);
  }
}

std::string LayoutConversion::convert(Script from, std::string_view text) const {
  return from == Script::latin ? toOther(text) : toEnglish(text);
}

std::string LayoutConversion::convertByScript(std::string_view text) const {
  return hasCyrillic(text) ? toEnglish(text) : toOther(text);
}

}  // namespace tavo::layout
