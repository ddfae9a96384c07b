// The decisions of the paste offer that need no clipboard: when the
// clipboard saved aside comes back after converted text was offered and
// pasted, and whether the clipboard as it is then may be replaced by it.
// paste_offer_windows does what they decide.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace tavo::win {

// How long the worker waits for the window that offers the paste.
inline constexpr std::chrono::milliseconds kOfferWait{1000};
// The saved clipboard comes back this long after the target read the
// converted text, or this long after the paste when it never reads it.
inline constexpr std::chrono::milliseconds kRestoreAfterRead{300};
inline constexpr std::chrono::milliseconds kRestoreWithoutRead{10000};
// A reader still holding the clipboard open delays the restore this often.
inline constexpr std::chrono::milliseconds kRestoreRetryInterval{50};
inline constexpr int kRestoreAttempts = 40;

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

}  // namespace tavo::win
