#include "win/clipboard.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "win/paste_offer.h"
#include "win/selection.h"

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

// A clipboard held open by another program is tried again soon, then less
// and less often, and every try fits in the wait for a read.
TEST(ClipboardOpenDelay, GrowsToItsLongestAndAllTriesFitTheReadWait) {
  using std::chrono::milliseconds;
  EXPECT_EQ(clipboardOpenDelay(1), milliseconds(5));
  EXPECT_EQ(clipboardOpenDelay(2), milliseconds(10));
  EXPECT_EQ(clipboardOpenDelay(4), milliseconds(40));
  EXPECT_EQ(clipboardOpenDelay(5), kClipboardOpenLongestDelay);
  EXPECT_EQ(clipboardOpenDelay(40), kClipboardOpenLongestDelay);
  milliseconds total{0};
  for (int retry = 1; retry < kClipboardOpenAttempts; ++retry) {
    EXPECT_GE(clipboardOpenDelay(retry), clipboardOpenDelay(retry - 1 > 0 ? retry - 1 : 1));
    total += clipboardOpenDelay(retry);
  }
  // Longer than a clipboard monitor's usual look at a new copy, shorter
  // than the wait for a read that runs the tries.
  EXPECT_GE(total, milliseconds(250));
  EXPECT_LT(total, kClipboardReadWait - milliseconds(50));
}

TEST(ConsoleWindowClass, KnowsTerminalsInterruptedByCtrlC) {
  for (std::string_view name : {"ConsoleWindowClass", "CASCADIA_HOSTING_WINDOW_CLASS", "mintty",
                                "PuTTY", "VirtualConsoleClass"}) {
    EXPECT_TRUE(isConsoleWindowClass(name)) << name;
  }
  for (std::string_view name :
       {"Notepad", "Chrome_WidgetWin_1", "consolewindowclass", "", "Edit"}) {
    EXPECT_FALSE(isConsoleWindowClass(name)) << name;
  }
}

class PasteOfferTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kOffered = 40;
  PasteOffer::TimePoint t0_ = PasteOffer::TimePoint{} + std::chrono::hours(1);
  PasteOffer offer_;
};

TEST_F(PasteOfferTest, ClipboardComesBackSoonAfterTheTargetReadsOtherwiseMuchLater) {
  offer_.offer(kOffered, t0_);
  EXPECT_EQ(offer_.restoreDue(), t0_ + kRestoreWithoutRead);

  // A clipboard monitor reading first changes nothing.
  offer_.read(RenderReader::other, kOffered, t0_ + std::chrono::milliseconds(5));
  EXPECT_EQ(offer_.restoreDue(), t0_ + kRestoreWithoutRead);

  const auto read = t0_ + std::chrono::seconds(4);
  offer_.read(RenderReader::target, kOffered, read);
  EXPECT_EQ(offer_.restoreDue(), read + kRestoreAfterRead);
  // Only the first read by the target counts.
  offer_.read(RenderReader::unknown, kOffered, read + std::chrono::seconds(1));
  EXPECT_EQ(offer_.restoreDue(), read + kRestoreAfterRead);

  offer_.finish();
  EXPECT_FALSE(offer_.pending());
  EXPECT_EQ(offer_.restoreDue(), std::nullopt);
}

TEST_F(PasteOfferTest, RestoresOnlyOverWhatItPlacedItself) {
  const struct {
    const char* what;
    bool ownedByUs;
    std::uint32_t sequence;
    bool renderedAt41;
    bool restore;
  } cases[] = {
      {"untouched", true, kOffered, false, true},
      {"rendering counted as a change", true, kOffered + 1, true, true},
      {"changed without a render", true, kOffered + 1, false, false},
      {"another owner", false, kOffered, false, false},
      {"written after the render", true, kOffered + 2, true, false},
  };
  for (const auto& c : cases) {
    PasteOffer offer;
    offer.offer(kOffered, t0_);
    if (c.renderedAt41) offer.read(RenderReader::target, kOffered + 1, t0_);
    EXPECT_EQ(offer.mayRestore(c.ownedByUs, c.sequence), c.restore) << c.what;
  }

  offer_.offer(kOffered, t0_);
  offer_.replaced();  // another program emptied the clipboard
  EXPECT_FALSE(offer_.pending());
  EXPECT_FALSE(offer_.mayRestore(true, kOffered));
  offer_.read(RenderReader::target, kOffered, t0_);  // no offer: nothing due
  EXPECT_EQ(offer_.restoreDue(), std::nullopt);
}

}  // namespace
}  // namespace tavo::win
