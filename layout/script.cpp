#include "layout/script.h"

#include "unicode/unicode.h"
#include "unicode/utf8.h"

namespace tavo::layout {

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

}  // namespace tavo::layout
