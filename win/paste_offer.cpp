/*
 * Keeps one offer's times and clipboard sequence numbers, and derives from them when to restore
 * and whether that is still allowed.
 */
#include "win/paste_offer.h"

namespace tavo::win {

void PasteOffer::offer(std::uint32_t sequence, TimePoint at) {
  pending_ = true;
  offeredSequence_ = sequence;
  renderedSequence_.reset();
  offeredAt_ = at;
  readAt_.reset();
}

void PasteOffer::read(RenderReader reader, std::uint32_t sequence, TimePoint at) {
  if (!pending_) return;
  renderedSequence_ = sequence;
  // A clipboard monitor reading first does not mean the target has pasted.
  if (reader != RenderReader::other && !readAt_) readAt_ = at;
}

std::optional<PasteOffer::TimePoint> PasteOffer::restoreDue() const {
  if (!pending_) return std::nullopt;
  // Offered at 0 ms and first read at 2000 ms, it is due at 2300, not 10000.
  if (readAt_) return *readAt_ + kRestoreAfterRead;
  return offeredAt_ + kRestoreWithoutRead;
}

bool PasteOffer::mayRestore(bool ownedByUs, std::uint32_t sequence) const {
  if (!pending_ || !ownedByUs) return false;
  // Any other number means the clipboard changed since.
  return sequence == offeredSequence_ || (renderedSequence_ && sequence == *renderedSequence_);
}

}  // namespace tavo::win
