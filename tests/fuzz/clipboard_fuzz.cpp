// Arbitrary bytes as a clipboard block of UTF-16 text, converted as the
// selection conversion converts it and written back as the block it
// offers: decoding must never read past the block, the conversion must keep
// every code point in its place (swapping it only for what the same key
// types on the other layout), and what goes back on the clipboard must read
// back as the converted text. Converting the conversion gives back every
// letter, as a second Ctrl+Shift+X does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "layout/layout_conversion.h"
#include "tests/fuzz/key_classes.h"
#include "unicode/utf8.h"
#include "win/clipboard.h"

namespace {

using namespace tavo;

bool isLetter(char32_t c) {
  return layout::isLatinLetter(c) || layout::isRussianLetter(c);
}

// Well-formed UTF-8: U+FFFD only where it is written out.
bool isWellFormed(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded decoded = utf8::decode(text, pos);
    if (decoded.cp == 0xFFFD && text.substr(pos, decoded.length) != "\xEF\xBF\xBD") return false;
    pos += decoded.length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A block of exactly the input's size, so that a read past its end is seen.
  std::vector<char16_t> block((size + 1) / 2);
  if (size != 0) std::memcpy(block.data(), data, size);
  const std::string text = win::decodeClipboardText(block.data(), size);
  if (!isWellFormed(text)) std::abort();

  const std::string converted = layout::kEnglishRussian.convertByScript(text);
  const std::u32string from = utf8::toCodePoints(text);
  const std::u32string to = utf8::toCodePoints(converted);
  if (from.size() != to.size()) std::abort();
  for (std::size_t i = 0; i < from.size(); ++i) {
    if (fuzz::keyClass(from[i]) != fuzz::keyClass(to[i])) std::abort();
  }

  std::u16string offered = utf8::toUtf16(converted);
  offered.push_back(u'\0');
  if (win::decodeClipboardText(offered.data(), offered.size() * sizeof(char16_t)) != converted) {
    std::abort();
  }

  const std::u32string back =
      utf8::toCodePoints(layout::kEnglishRussian.convertByScript(converted));
  if (back.size() != from.size()) std::abort();
  for (std::size_t i = 0; i < from.size(); ++i) {
    if (isLetter(from[i]) && isLetter(to[i]) && to[i] != from[i] && back[i] != from[i]) {
      std::abort();
    }
  }
  return 0;
}
