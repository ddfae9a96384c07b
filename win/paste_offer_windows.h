// The paste offer: the converted text goes on the clipboard with delayed
// rendering from a window on a thread of its own, which renders it when a
// program reads it and puts the saved clipboard back once the target has
// read it (or after a long wait), while the clipboard still holds only
// what was offered. The decisions it follows live in paste_offer.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

#include "win/clipboard_windows.h"
#include "win/paste_offer.h"

namespace tavo::win {

// Offers text for targetProcess to paste; true when it is on offer, and
// saved (the user's clipboard) is then taken over; otherwise the caller
// still holds it.
bool offerPaste(std::string text, ClipboardSnapshot& saved, DWORD targetProcess);

// Puts the saved clipboard back now if a paste is still waiting for its
// target to read it and the clipboard holds only what was offered; waits
// for that at most kOfferWait. true when nothing is pending any more.
bool finishPendingPaste();
// Whether the clipboard currently holds an offer not yet taken back.
bool pastePending();
// The clock the offer's timing reads (when it was offered and read, when
// the saved clipboard is due back); empty: the system's. For tests, which
// then fire the offer window's timer themselves.
void setPasteOfferClock(std::function<std::chrono::steady_clock::time_point()> now);
// The timer of the offer window that puts the saved clipboard back.
inline constexpr UINT_PTR kPasteRestoreTimer = 1;

}  // namespace tavo::win
