// Converting the text selected in the foreground application through the
// clipboard: everything on the clipboard is saved, Ctrl+C copies the
// selection, the converted text is offered with delayed rendering and
// pasted with Ctrl+V, and the saved clipboard is put back once the target
// has read the text (or after a long wait), while the clipboard still holds
// only what this program placed. Reads that another program's late
// rendering can hold up run on a thread of their own with a bounded wait.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "win/clipboard_rules.h"

namespace tavo {
namespace win {

struct ClipboardItem {
  std::uint32_t format = 0;
  HGLOBAL handle = nullptr;  // movable memory block; null once the system owns it
};

// Clipboard data owned by the program until the system takes it over.
class ClipboardSnapshot {
 public:
  ClipboardSnapshot() = default;
  ClipboardSnapshot(ClipboardSnapshot&& other) noexcept;
  ClipboardSnapshot& operator=(ClipboardSnapshot&& other) noexcept;
  ClipboardSnapshot(const ClipboardSnapshot&) = delete;
  ClipboardSnapshot& operator=(const ClipboardSnapshot&) = delete;
  ~ClipboardSnapshot() { free(); }

  // Releases every block the system has not taken and empties the list.
  void free();

  std::vector<ClipboardItem> items;  // in the clipboard's enumeration order
};

struct ClipboardCapture {
  ClipboardSnapshot snapshot;
  bool ok = false;
};

// The window that opens the clipboard (the tray's hidden window).
void setClipboardOwner(HWND owner);

// Up to kClipboardOpenAttempts tries, clipboardOpenDelay apart, for the
// owner window (openClipboard) or the given one.
bool openClipboard();
bool openClipboardAs(HWND window);
// A movable copy of a memory block; null for anything else or on failure.
HGLOBAL cloneClipboardHandle(HANDLE handle);
// Every format as a memory block, or not ok when a format cannot be kept.
ClipboardCapture captureClipboard();
// Replaces the clipboard with the items in order; each placed item's handle
// becomes null. Stops at the first item the system refuses.
bool setClipboardContents(std::span<ClipboardItem> items);
// The text as one CF_UNICODETEXT item; empty when memory runs out.
ClipboardSnapshot textClipboard(std::string_view text);
// The clipboard's Unicode text; "" on any failure.
std::string readClipboard();
// Polls until the clipboard sequence number differs from sequence.
bool waitClipboardChange(DWORD sequence, std::chrono::milliseconds timeout);
DWORD clipboardSequence();
bool hasClipboardFormat(UINT format);

// The synthetic input the conversion sends, provided by the input layer.
// An empty entry sends nothing: heldModifiers answers 0, sendModifiers
// succeeds, sendComboKey fails, switchLang does nothing.
struct SelectionInput {
  // The modifier keys physically held (the keyboard hook's mask).
  std::function<std::uint32_t()> heldModifiers;
  // One batch pressing (up false) or releasing (up true) the mask's keys.
  std::function<Error(std::uint32_t mask, bool up)> sendModifiers;
  // Modifier down, key down, key up, modifier up; false when it failed.
  std::function<bool(std::uint32_t modifierVK, std::uint32_t keyVK)> sendComboKey;
  // Requests the Russian (true) or English layout for the foreground window.
  std::function<void(bool toRussian)> switchLang;
  // The foreground window; empty: the system's.
  std::function<HWND()> foregroundWindow;
  // Shows a notification (the tray's balloon).
  std::function<void(std::string_view title, std::string_view text)> showMessage;
};
void setSelectionInput(SelectionInput input);

// The engine's selection conversion, on the corrections worker. It stops at
// its next step once abandoned() answers true.
void convertSelectedText(const std::function<bool()>& abandoned);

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

}  // namespace win
}  // namespace tavo
