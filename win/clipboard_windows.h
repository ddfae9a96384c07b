// The clipboard's primitives: opening it for the program's window with
// retries while another program holds it, saving every format as memory
// blocks and putting them back, the text as one block, reading its text,
// waiting for a change, and reads that another program's late rendering
// can hold up run on a thread of their own with a bounded wait. The
// decisions they follow live in clipboard.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/callback_guard.h"
#include "base/detached_thread.h"
#include "base/error.h"
#include "win/clipboard.h"

namespace tavo::win {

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
// Null before setClipboardOwner: emptying the clipboard then would leave it
// to nobody.
HWND clipboardOwnerWindow();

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

// Opens the clipboard for the owner window (openClipboard) and closes it
// on every way out of a function that opened it.
class OpenedClipboard {
 public:
  OpenedClipboard() : open_(openClipboard()) {}
  ~OpenedClipboard() {
    if (open_) CloseClipboard();
  }
  OpenedClipboard(const OpenedClipboard&) = delete;
  OpenedClipboard& operator=(const OpenedClipboard&) = delete;
  bool isOpen() const { return open_; }

 private:
  bool open_;
};

// Reads still running on a thread of their own after their wait ran out.
std::atomic<int>& clipboardReadsOutstanding();

// Runs work on a thread of its own and waits for it at most timeout. A
// clipboard owner that renders late (or never) keeps that thread, not the
// caller; the result, when it comes, is freed with the shared state.
template <typename T>
std::optional<T> runBounded(std::function<T()> work, std::chrono::milliseconds timeout) {
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<T> result;
    bool done = false;
  };
  auto state = std::make_shared<State>();
  clipboardReadsOutstanding().fetch_add(1);
  const Error started = startDetachedThread([state, work = std::move(work)] {
    std::optional<T> result = guardCallback(
        "clipboard read", nullptr, [&] { return std::optional<T>(work()); },
        [] { return std::optional<T>(); });
    // Counted off before the caller can see the result, so that a
    // conversion started right after this one does not find it outstanding.
    clipboardReadsOutstanding().fetch_sub(1);
    {
      std::lock_guard lock(state->mu);
      state->result = std::move(result);
      state->done = true;
    }
    state->cv.notify_all();
  });
  if (started.failed()) {
    clipboardReadsOutstanding().fetch_sub(1);
    return std::nullopt;
  }
  std::unique_lock lock(state->mu);
  if (!state->cv.wait_for(lock, timeout, [&state] { return state->done; })) return std::nullopt;
  return std::move(state->result);
}

}  // namespace tavo::win
