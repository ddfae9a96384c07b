// The decisions of the selection conversion that need no clipboard: which
// clipboard formats can be saved as memory blocks, how copied UTF-16 text is
// read, which windows must never get a Ctrl+C, when the saved clipboard is
// put back, and the timing.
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
inline constexpr std::chrono::milliseconds kCopyWait{300};
// How long the worker waits for a clipboard read that another program's
// late rendering can hold up, and for the window that offers the paste.
inline constexpr std::chrono::milliseconds kClipboardReadWait{500};
inline constexpr std::chrono::milliseconds kOfferWait{1000};
// The saved clipboard comes back this long after the target read the
// converted text, or this long after the paste when it never reads it.
inline constexpr std::chrono::milliseconds kRestoreAfterRead{300};
inline constexpr std::chrono::milliseconds kRestoreWithoutRead{10000};
// A reader still holding the clipboard open delays the restore this often.
inline constexpr std::chrono::milliseconds kRestoreRetryInterval{50};
inline constexpr int kRestoreAttempts = 40;

// The notification shown instead of converting in a console window.
inline constexpr std::string_view kConsoleSelectionTitle = "Tavo";
inline constexpr std::string_view kConsoleSelectionText =
    "В окне консоли выделение не преобразуется: Ctrl+C прервал бы программу";

// Consoles and terminals, where Ctrl+C interrupts the running program
// instead of copying: the classic console, Windows Terminal, and the
// common terminal emulators.
bool isConsoleWindowClass(std::string_view className);

// Who asked for the converted text while it was on offer.
enum class RenderReader : std::uint8_t {
  target,   // the program the text was pasted into
  other,    // some other program (a clipboard monitor, say)
  unknown,  // opened without a window: taken to be the target
};

// One offer of converted text on the clipboard, with the clipboard that was
// there before saved aside: when the saved clipboard is due back, and
// whether the clipboard as it is now may be replaced by it.
class PasteOffer {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // The text is on offer; sequence is the clipboard's number after placing it.
  void offer(std::uint32_t sequence, TimePoint at);
  // The text was rendered for a reader; sequence is the number after that.
  void read(RenderReader reader, std::uint32_t sequence, TimePoint at);
  // Another program emptied the clipboard: nothing is to be put back.
  void replaced() { pending_ = false; }
  // Put back or given up.
  void finish() { pending_ = false; }

  bool pending() const { return pending_; }
  bool readByTarget() const { return readAt_.has_value(); }
  // When to put the saved clipboard back; nothing when no offer is pending.
  std::optional<TimePoint> restoreDue() const;
  // The clipboard still holds only what the offer placed there.
  bool mayRestore(bool ownedByUs, std::uint32_t sequence) const;

 private:
  bool pending_ = false;
  std::uint32_t offeredSequence_ = 0;
  std::optional<std::uint32_t> renderedSequence_;
  TimePoint offeredAt_{};
  std::optional<TimePoint> readAt_;
};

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
