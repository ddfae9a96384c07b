#include "win/clipboard_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace tavo::win {
namespace {

TEST(ClipboardFormatAction, SavesMemoryBlocksAndRefusesWhatIsNone) {
  using enum FormatAction;
  const ClipboardOffer none{};
  const ClipboardOffer unicode{.unicodeText = true};
  const ClipboardOffer dib{.dib = true};
  const struct {
    std::uint32_t format;
    ClipboardOffer offer;
    FormatAction action;
  } cases[] = {
      // Text the system derives from CF_UNICODETEXT.
      {kFormatText, unicode, skip},
      {kFormatOemText, unicode, skip},
      {kFormatText, none, save},
      {kFormatOemText, none, save},
      {kFormatUnicodeText, unicode, save},
      // Bitmaps: a GDI handle, kept only through a DIB.
      {kFormatBitmap, dib, skip},
      {kFormatBitmap, none, fail},
      {kFormatPalette, dib, skip},
      {kFormatPalette, none, save},
      {kFormatDib, dib, save},
      {kFormatDibV5, dib, save},
      // Metafiles and the owner-display and display range.
      {kFormatMetafilePict, none, fail},
      {kFormatEnhMetafile, none, fail},
      {0x80, none, fail},
      {0x81, unicode, fail},
      {0x1FF, none, fail},
      // Around that range, and registered formats.
      {0x7F, none, save},
      {0x200, none, save},
      {0xC123, none, save},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clipboardFormatAction(c.format, c.offer), c.action)
        << "format " << c.format << " unicode " << c.offer.unicodeText << " dib " << c.offer.dib;
  }
}

TEST(DecodeClipboardText, EndsAtTheFirstZeroUnitOrTheBlock) {
  const std::u16string withZero(u"ghb\0dtn", 7);
  EXPECT_EQ(decodeClipboardText(withZero.data(), withZero.size() * 2), "ghb");

  // No terminator: the block's size ends the text; an odd byte is dropped.
  const std::u16string plain = u"привет";
  EXPECT_EQ(decodeClipboardText(plain.data(), plain.size() * 2), "привет");
  EXPECT_EQ(decodeClipboardText(plain.data(), 5), "пр");

  const std::u16string pair = u"a\U0001F600b";
  EXPECT_EQ(decodeClipboardText(pair.data(), (pair.size() + 1) * 2), "a\U0001F600b");

  EXPECT_EQ(decodeClipboardText(nullptr, 8), "");
}

}  // namespace
}  // namespace tavo::win
