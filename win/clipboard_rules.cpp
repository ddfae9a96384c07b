/*
 * Holds the rules for saving clipboard formats, reading clipboard text, recognizing console
 * windows and putting the saved clipboard back, without calling the system. PasteOffer keeps the
 * state of one round: offer starts it, read records a rendering, and restoreDue and mayRestore
 * answer from these records until replaced or finish ends it. The caller supplies times and
 * sequence numbers.
 */
#include "win/clipboard_rules.h"

#include <array>
#include <string_view>

#include "unicode/utf8.h"

namespace tavo::win {

FormatAction clipboardFormatAction(std::uint32_t format, const ClipboardOffer& offer) {
  switch (format) {
    case kFormatText:
    case kFormatOemText:
      return offer.unicodeText ? FormatAction::skip : FormatAction::save;
    case kFormatBitmap:
      // A bitmap is a graphics handle, not a memory block, so without a DIB to rebuild it from the
      // capture fails.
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
  std::u16string_view text(units, byteSize / 2);
  const std::size_t end = text.find(u'\0');
  if (end != std::u16string_view::npos) text = text.substr(0, end);
  return utf8::fromUtf16(text);
}

bool isConsoleWindowClass(std::string_view className) {
  static constexpr std::array<std::string_view, 7> kClasses = {
      "ConsoleWindowClass",             // conhost
      "CASCADIA_HOSTING_WINDOW_CLASS",  // Windows Terminal
      "mintty",                         // Git Bash, Cygwin, MSYS2
      "PuTTY",                          // PuTTY
      "KiTTY",                          // its fork
      "VirtualConsoleClass",            // ConEmu, Cmder
      "org.wezfurlong.wezterm",         // WezTerm
  };
  for (std::string_view known : kClasses) {
    // The match is exact, including case.
    if (className == known) return true;
  }
  return false;
}

void PasteOffer::offer(std::uint32_t sequence, TimePoint at) {
  pending_ = true;
  offeredSequence_ = sequence;
  // Records of an earlier round are cleared, or an old read would make the new offer due too soon.
  renderedSequence_.reset();
  offeredAt_ = at;
  readAt_.reset();
}

void PasteOffer::read(RenderReader reader, std::uint32_t sequence, TimePoint at) {
  if (!pending_) return;
  // Stored for any reader, a monitor too, because mayRestore must accept the number the clipboard
  // has after rendering.
  renderedSequence_ = sequence;
  // A clipboard monitor reading first does not mean the target has pasted.
  if (reader != RenderReader::other && !readAt_) readAt_ = at;
}

std::optional<PasteOffer::TimePoint> PasteOffer::restoreDue() const {
  if (!pending_) return std::nullopt;
  // Only the first read that counts sets the time. Offered at 0 and read at 2000 ms, the restore
  // is due at 2300 ms; unread, at 10000 ms.
  if (readAt_) return *readAt_ + kRestoreAfterRead;
  return offeredAt_ + kRestoreWithoutRead;
}

bool PasteOffer::mayRestore(bool ownedByUs, std::uint32_t sequence) const {
  if (!pending_ || !ownedByUs) return false;
  // Any other number means the contents have changed since, and a restore would destroy them.
  return sequence == offeredSequence_ || (renderedSequence_ && sequence == *renderedSequence_);
}

}  // namespace tavo::win
