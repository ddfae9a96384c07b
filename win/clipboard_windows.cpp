/*
 * Opens, copies, fills and watches the Windows clipboard, with clipboardFormatAction deciding what
 * to do with each format. captureClipboard clones the formats to be saved into a
 * ClipboardSnapshot, which owns its memory blocks, and setClipboardContents hands such blocks to
 * the system. Functions that touch the contents first open the clipboard through OpenedClipboard
 * and give up when that fails. The sequence number and the format test need no open clipboard.
 */
#include "win/clipboard_windows.h"

#include <cstring>
#include <thread>

#include "base/handles_windows.h"
#include "unicode/utf8.h"

namespace tavo::win {

namespace {

std::atomic<HWND> clipboardOwner{nullptr};

// One capture decision per enumerated format.
bool captureFormat(UINT format, ClipboardSnapshot& snapshot) {
  ClipboardOffer offer;
  offer.unicodeText = hasClipboardFormat(kFormatUnicodeText);
  offer.dib = hasClipboardFormat(kFormatDib) || hasClipboardFormat(kFormatDibV5);
  switch (clipboardFormatAction(format, offer)) {
    case FormatAction::skip:
      return true;
    case FormatAction::fail:
      return false;
    case FormatAction::save:
      break;
  }
  // The handle still belongs to the clipboard, so the snapshot needs a copy that outlasts it.
  const HANDLE data = GetClipboardData(format);
  if (data == nullptr) return false;
  const HGLOBAL copy = cloneClipboardHandle(data);
  if (copy == nullptr) return false;
  snapshot.items.push_back({format, copy});
  return true;
}

}  // namespace

std::atomic<int>& clipboardReadsOutstanding() {
  static std::atomic<int> outstanding{0};
  return outstanding;
}

ClipboardSnapshot::ClipboardSnapshot(ClipboardSnapshot&& other) noexcept
    : items(std::exchange(other.items, {})) {}

ClipboardSnapshot& ClipboardSnapshot::operator=(ClipboardSnapshot&& other) noexcept {
  if (this != &other) {
    // The blocks held so far go first, or overwriting the list would leak them. The self test
    // keeps a move onto itself from freeing its own blocks.
    free();
    items = std::exchange(other.items, {});
  }
  return *this;
}

void ClipboardSnapshot::free() {
  for (ClipboardItem& item : items) {
    const OwnedGlobal block(std::exchange(item.handle, nullptr));
  }
  items.clear();
}

void setClipboardOwner(HWND owner) {
  clipboardOwner.store(owner);
}

HWND clipboardOwnerWindow() {
  return clipboardOwner.load();
}

bool openClipboard() {
  return openClipboardAs(clipboardOwner.load());
}

bool openClipboardAs(HWND window) {
  for (int attempt = 0; attempt < kClipboardOpenAttempts; ++attempt) {
    // Ten attempts have nine pauses: 5, 10, 20 and 40 ms, then five of 60 ms. That is 375 ms of
    // waiting, below kClipboardReadWait.
    if (attempt > 0) std::this_thread::sleep_for(clipboardOpenDelay(attempt));
    if (OpenClipboard(window)) return true;
  }
  return false;
}

HGLOBAL cloneClipboardHandle(HANDLE handle) {
  const HGLOBAL source = static_cast<HGLOBAL>(handle);
  const SIZE_T size = GlobalSize(source);
  // Also 0 for a handle that is no global memory block; there is nothing to copy then.
  if (size == 0) return nullptr;
  const void* from = GlobalLock(source);
  if (from == nullptr) return nullptr;
  // The clipboard takes only movable blocks, so the copy is made as one from the start.
  OwnedGlobal copy(GlobalAlloc(GMEM_MOVEABLE, size));
  void* to = copy != nullptr ? GlobalLock(copy.get()) : nullptr;
  if (to == nullptr) {
    GlobalUnlock(source);
    return nullptr;
  }
  std::memcpy(to, from, size);
  GlobalUnlock(copy.get());
  GlobalUnlock(source);
  // From here the caller owns the block.
  return copy.release();
}

ClipboardCapture captureClipboard() {
  ClipboardCapture capture;
  const OpenedClipboard clipboard;
  if (!clipboard.isOpen()) return capture;
  for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
    if (!captureFormat(format, capture.snapshot)) {
      // All or nothing: one format that cannot be saved discards those already copied, and ok
      // stays false.
      capture.snapshot.free();
      return capture;
    }
  }
  capture.ok = true;
  return capture;
}

bool setClipboardContents(std::span<ClipboardItem> items) {
  const OpenedClipboard clipboard;
  if (!clipboard.isOpen()) return false;
  // Frees the old contents and makes the window that opened the clipboard its owner.
  if (!EmptyClipboard()) return false;
  for (ClipboardItem& item : items) {
    if (SetClipboardData(item.format, item.handle) == nullptr) return false;
    // The system owns the block once SetClipboardData succeeds, so the item must forget it. After
    // a failure, this item and those behind it keep their handles.
    item.handle = nullptr;
  }
  return true;
}

ClipboardSnapshot textClipboard(std::string_view text) {
  std::u16string units = utf8::toUtf16(text);
  // CF_UNICODETEXT must end with a zero unit, and the size below includes it: two letters take 6
  // bytes.
  units.push_back(u'\0');
  const SIZE_T bytes = units.size() * sizeof(char16_t);
  ClipboardSnapshot result;
  OwnedGlobal block(GlobalAlloc(GMEM_MOVEABLE, bytes));
  if (block == nullptr) return result;
  void* target = GlobalLock(block.get());
  if (target == nullptr) return result;
  std::memcpy(target, units.data(), bytes);
  GlobalUnlock(block.get());
  result.items.push_back({kFormatUnicodeText, block.release()});
  return result;
}

std::string readClipboard() {
  const OpenedClipboard clipboard;
  if (!clipboard.isOpen()) return {};
  const HGLOBAL block = static_cast<HGLOBAL>(GetClipboardData(kFormatUnicodeText));
  if (block == nullptr) return {};
  const SIZE_T size = GlobalSize(block);
  if (size == 0) return {};
  const auto* units = static_cast<const char16_t*>(GlobalLock(block));
  if (units == nullptr) return {};
  // The text is copied before the unlock, after which the pointer may no longer be used.
  std::string text = decodeClipboardText(units, size);
  GlobalUnlock(block);
  return text;
}

bool waitClipboardChange(DWORD sequence, std::chrono::milliseconds timeout) {
  // sequence must be taken before the action whose effect is awaited, or the change may already be
  // included in it. With a timeout of zero the answer is false without a look.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (clipboardSequence() != sequence) return true;
    std::this_thread::sleep_for(kClipboardPollInterval);
  }
  return false;
}

DWORD clipboardSequence() {
  return GetClipboardSequenceNumber();
}

bool hasClipboardFormat(UINT format) {
  return IsClipboardFormatAvailable(format) != 0;
}

}  // namespace tavo::win
