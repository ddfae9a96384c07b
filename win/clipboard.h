// The clipboard's decisions that need no clipboard: which formats can be
// saved as memory blocks, how copied UTF-16 text is read, and how often a
// clipboard another program holds open is tried again. clipboard_windows
// does what they decide.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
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

// A clipboard that another program holds open (a clipboard monitor reading
// what was just copied) is tried again after growing pauses: soon for a
// short hold, and within the read wait below for a long one.
inline constexpr int kClipboardOpenAttempts = 10;
inline constexpr std::chrono::milliseconds kClipboardOpenFirstDelay{5};
inline constexpr std::chrono::milliseconds kClipboardOpenLongestDelay{60};
// The pause before the retry-th try again (1 for the first retry).
constexpr std::chrono::milliseconds clipboardOpenDelay(int retry) {
  std::chrono::milliseconds delay = kClipboardOpenFirstDelay;
  for (int i = 1; i < retry && delay < kClipboardOpenLongestDelay; ++i) delay *= 2;
  return delay < kClipboardOpenLongestDelay ? delay : kClipboardOpenLongestDelay;
}
inline constexpr std::chrono::milliseconds kClipboardPollInterval{10};
// How long the worker waits for a clipboard read that another program's
// late rendering can hold up.
inline constexpr std::chrono::milliseconds kClipboardReadWait{500};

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
