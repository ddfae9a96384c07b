// The decisions of the selection conversion that need no clipboard: which
// clipboard formats can be saved as memory blocks, how copied UTF-16 text is
// read, and its timing.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavo::win {

// Standard clipboard formats, as the system numbers them.
inline constexpr std::uint32_t kFormatText = 1;
inline constexpr std::uint32_t kFormatBitmap = 2;
inline constexpr std::uint32_t kFormatMetafilePict = 3;
inline constexpr std::uint32_t kFormatOemText = 7;
inline constexpr std::uint32_t kFormatDib = 8;
inline constexpr std::uint32_t kFormatPalette = 9;
inline constexpr std::uint32_t kFormatUnicodeText = 13;
inline constexpr std::uint32_t kFormatEnhMetafile = 14;
inline constexpr std::uint32_t kFormatDibV5 = 17;
// Owner-display and display formats: no memory blocks.
inline constexpr std::uint32_t kFirstDisplayFormat = 0x80;
inline constexpr std::uint32_t kLastDisplayFormat = 0x1FF;

inline constexpr int kClipboardOpenAttempts = 10;
inline constexpr std::chrono::milliseconds kClipboardOpenRetryDelay{10};
inline constexpr std::chrono::milliseconds kClipboardPollInterval{10};
inline constexpr std::chrono::milliseconds kCopyWait{300};
inline constexpr std::chrono::milliseconds kPasteSettle{150};

enum class FormatAction : std::uint8_t {
  save,  // its memory block is copied into the snapshot
  skip,  // the system makes it again from a format that is saved
  fail,  // it cannot be saved: the whole capture fails
};

// What the clipboard offers besides the format being decided.
struct ClipboardOffer {
  bool unicodeText = false;  // CF_UNICODETEXT
  bool dib = false;          // CF_DIB or CF_DIBV5
};

FormatAction clipboardFormatAction(std::uint32_t format, const ClipboardOffer& offer);

// The text of a clipboard block of byteSize bytes: its first byteSize / 2
// UTF-16 units, ending at the first 0 unit.
std::string decodeClipboardText(const char16_t* units, std::size_t byteSize);

}  // namespace tavo::win
