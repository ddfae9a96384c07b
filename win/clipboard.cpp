/*
 * Decides whether a clipboard format is saved, skipped or fails the capture, and turns a block of
 * UTF-16 clipboard text into UTF-8.
 */
#include "win/clipboard.h"

#include <string_view>

#include "unicode/utf8.h"

namespace tavo::win {

FormatAction clipboardFormatAction(std::uint32_t format, const ClipboardOffer& offer) {
  switch (format) {
    case kFormatText:
    case kFormatOemText:
      return offer.unicodeText ? FormatAction::skip : FormatAction::save;
    case kFormatBitmap:
      return offer.dib ? FormatAction::skip : FormatAction::fail;
    case kFormatPalette:
      return offer.dib ? FormatAction::skip : FormatAction::save;
    case kFormatMetafilePict:
    case kFormatEnhMetafile:
      return FormatAction::fail;
    default:
      break;
  }
  if (format >= kFirstDisplayFormat && format <= kLastDisplayFormat) return FormatAction::fail;
  return FormatAction::save;
}

std::string decodeClipboardText(const char16_t* units, std::size_t byteSize) {
  if (units == nullptr) return {};
  // An odd last byte is dropped: 7 bytes give 3 units.
  std::u16string_view text(units, byteSize / 2);
  const std::size_t end = text.find(u'\0');
  // The block may be larger than its text, so what follows the first zero is ignored. Without a
  // zero the whole block counts.
  if (end != std::u16string_view::npos) text = text.substr(0, end);
  return utf8::fromUtf16(text);
}

}  // namespace tavo::win
