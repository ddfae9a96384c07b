#include "detect/lower_case.h"

#include "unicode/unicode.h"
#include "unicode/utf8.h"

namespace tavo::detect {

void appendLowerSimple(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      // ASCII is most of what is typed; it needs no decoding.
      out.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + ('a' - 'A'))
                                               : static_cast<char>(byte));
      ++pos;
      continue;
    }
    const utf8::Decoded d = utf8::decode(text, pos);
    utf8::append(out, unicode::toLowerSimple(d.cp));
    pos += d.length;
  }
}

}  // namespace tavo::detect
