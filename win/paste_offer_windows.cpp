#include "win/paste_offer_windows.h"

#include <algorithm>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/detached_thread.h"
#include "base/logging.h"
#include "win/window_facts_windows.h"

namespace tavo::win {

namespace {

// The clock of the offer's timing; tests put their own in.
std::mutex offerClockMu;
std::function<std::chrono::steady_clock::time_point()> offerClock;

std::chrono::steady_clock::time_point offerNow() {
  std::lock_guard lock(offerClockMu);
  return offerClock ? offerClock() : std::chrono::steady_clock::now();
}

constexpr UINT kMsgOffer = WM_APP + 1;
constexpr UINT kMsgRestoreNow = WM_APP + 2;
constexpr UINT_PTR kRestoreTimer = kPasteRestoreTimer;
constexpr wchar_t kOfferWindowClass[] = L"TavoPasteOffer";

// The window that offers the converted text with delayed rendering, renders
// it when a program reads it, and puts the saved clipboard back afterwards.
// It lives on a thread of its own so that it answers WM_RENDERFORMAT while
// the worker goes on; the worker hands it requests through a slot.
class OfferWindow {
 public:
  static OfferWindow& instance() {
    static OfferWindow window;
    return window;
  }

  // On offer when true; targetProcess reads it for the paste. saved is
  // taken only then: otherwise the caller still holds the user's clipboard.
  bool offer(std::string text, ClipboardSnapshot& saved, DWORD targetProcess);
  bool restoreNow();
  bool pending() const { return pending_.load(); }

 private:
  struct Request {
    std::string text;
    ClipboardSnapshot saved;
    DWORD targetProcess = 0;
  };

  HWND window();
  void run(std::promise<HWND>& ready);
  static LRESULT CALLBACK wndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  bool placeOffer(HWND hwnd);
  void putSavedBackAtExit(HWND hwnd);
  // With the clipboard open: empties it and puts the saved formats on it,
  // each handle then owned by the clipboard.
  void putSavedItems();
  void render(HWND hwnd);
  // now: put back at once, retrying briefly while another program has the
  // clipboard open; otherwise only when due, retrying on the timer.
  void restore(HWND hwnd, bool now);
  void settle(HWND hwnd);
  void schedule(HWND hwnd, std::chrono::milliseconds delay);

  std::once_flag started_;
  HWND hwnd_ = nullptr;
  std::mutex slotMu_;
  std::optional<Request> slot_;
  // A request the window took but could not place, given back.
  std::optional<Request> returned_;
  std::atomic<bool> pending_{false};

  // The window's thread only.
  PasteOffer state_;
  std::string text_;
  ClipboardSnapshot saved_;
  DWORD targetProcess_ = 0;
  bool emptyingItself_ = false;
  int restoreAttempts_ = 0;
};

HWND OfferWindow::window() {
  std::call_once(started_, [this] {
    // Shared with the thread: it may still be inside set_value when this
    // one has its answer and returns.
    auto ready = std::make_shared<std::promise<HWND>>();
    std::future<HWND> created = ready->get_future();
    hwnd_ = startDetachedThread([this, ready] { run(*ready); }).failed() ? nullptr : created.get();
  });
  return hwnd_;
}

void OfferWindow::run(std::promise<HWND>& ready) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = wndProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kOfferWindowClass;
  RegisterClassExW(&wc);
  const HWND hwnd = CreateWindowExW(0, kOfferWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    wc.hInstance, nullptr);
  ready.set_value(hwnd);
  if (hwnd == nullptr) return;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
}

LRESULT CALLBACK OfferWindow::wndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return instance().handle(hwnd, message, wParam, lParam);
}

bool OfferWindow::offer(std::string text, ClipboardSnapshot& saved, DWORD targetProcess) {
  const HWND hwnd = window();
  if (hwnd == nullptr) return false;
  {
    std::lock_guard lock(slotMu_);
    returned_.reset();
    slot_ = Request{std::move(text), std::move(saved), targetProcess};
  }
  DWORD_PTR placed = 0;
  const bool answered = SendMessageTimeoutW(hwnd, kMsgOffer, 0, 0, SMTO_NORMAL,
                                            static_cast<UINT>(kOfferWait.count()), &placed) != 0;
  // Not taken in time: withdrawn, so that it is not placed late. Not
  // placed: the user's clipboard comes back to the caller.
  std::lock_guard lock(slotMu_);
  if (slot_) saved = std::move(slot_->saved);
  if (returned_) saved = std::move(returned_->saved);
  slot_.reset();
  returned_.reset();
  return answered && placed != 0;
}

bool OfferWindow::restoreNow() {
  if (!pending_.load()) return true;
  DWORD_PTR done = 0;
  return SendMessageTimeoutW(hwnd_, kMsgRestoreNow, 0, 0, SMTO_NORMAL,
                             static_cast<UINT>(kOfferWait.count()), &done) != 0 &&
         done != 0;
}

LRESULT OfferWindow::handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kMsgOffer:
      return placeOffer(hwnd) ? 1 : 0;
    case kMsgRestoreNow:
      restore(hwnd, true);
      return state_.pending() ? 0 : 1;
    case WM_RENDERFORMAT:
      if (wParam == kFormatUnicodeText) render(hwnd);
      return 0;
    case WM_RENDERALLFORMATS:
      // The process ends with a paste pending: the user's clipboard comes
      // back instead of an offer nobody can render any more.
      putSavedBackAtExit(hwnd);
      return 0;
    case WM_DESTROYCLIPBOARD:
      if (!emptyingItself_ && state_.pending()) {
        // Another program wrote to the clipboard: what it wrote stays.
        state_.replaced();
        settle(hwnd);
      }
      return 0;
    case WM_TIMER:
      if (wParam == kRestoreTimer) restore(hwnd, false);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

bool OfferWindow::placeOffer(HWND hwnd) {
  std::optional<Request> request;
  {
    std::lock_guard lock(slotMu_);
    request = std::move(slot_);
    slot_.reset();
  }
  if (!request) return false;
  const auto giveBack = [this, &request] {
    std::lock_guard lock(slotMu_);
    returned_ = std::move(request);
  };
  // An earlier paste still waiting gives its clipboard back first.
  if (state_.pending()) restore(hwnd, true);
  if (!openClipboardAs(hwnd)) {
    giveBack();
    return false;
  }
  emptyingItself_ = true;
  const bool emptied = EmptyClipboard() != 0;
  emptyingItself_ = false;
  bool offered = false;
  if (emptied) {
    // With no data SetClipboardData answers null either way; the error tells.
    SetLastError(ERROR_SUCCESS);
    SetClipboardData(kFormatUnicodeText, nullptr);
    offered = GetLastError() == ERROR_SUCCESS;
    if (!offered) {
      // Emptied for nothing: what the user had goes back while it is open.
      for (ClipboardItem& item : request->saved.items) {
        if (SetClipboardData(item.format, item.handle) == nullptr) break;
        item.handle = nullptr;
      }
    }
  }
  CloseClipboard();
  if (!offered) {
    if (!emptied) giveBack();
    return false;
  }
  text_ = std::move(request->text);
  saved_ = std::move(request->saved);
  targetProcess_ = request->targetProcess;
  restoreAttempts_ = 0;
  state_.offer(GetClipboardSequenceNumber(), offerNow());
  pending_.store(true);
  schedule(hwnd, kRestoreWithoutRead);
  return true;
}

void OfferWindow::render(HWND hwnd) {
  if (!state_.pending()) return;
  ClipboardSnapshot block = textClipboard(text_);
  if (block.items.empty()) return;
  if (SetClipboardData(kFormatUnicodeText, block.items[0].handle) != nullptr) {
    block.items[0].handle = nullptr;
  }
  RenderReader reader = RenderReader::unknown;
  if (const HWND reading = GetOpenClipboardWindow(); reading != nullptr && reading != hwnd) {
    reader =
        windowProcessId(reading) == targetProcess_ ? RenderReader::target : RenderReader::other;
  }
  state_.read(reader, GetClipboardSequenceNumber(), offerNow());
  if (state_.readByTarget()) schedule(hwnd, kRestoreAfterRead);
}

void OfferWindow::restore(HWND hwnd, bool now) {
  if (!state_.pending()) return;
  if (!now) {
    const auto due = state_.restoreDue();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*due - offerNow());
    if (left.count() > 0) {
      schedule(hwnd, left);
      return;
    }
  }
  const bool open = now ? openClipboardAs(hwnd) : OpenClipboard(hwnd) != 0;
  if (!open) {
    // The reader still has it open: again shortly, a bounded number of times.
    if (!now && ++restoreAttempts_ < kRestoreAttempts) {
      schedule(hwnd, kRestoreRetryInterval);
      return;
    }
    logging::vlog("Manual convert: clipboard busy, earlier content not put back");
    state_.finish();
    settle(hwnd);
    return;
  }
  if (state_.mayRestore(GetClipboardOwner() == hwnd, GetClipboardSequenceNumber())) {
    putSavedItems();
  }
  CloseClipboard();
  state_.finish();
  settle(hwnd);
}

void OfferWindow::putSavedItems() {
  emptyingItself_ = true;
  EmptyClipboard();
  emptyingItself_ = false;
  for (ClipboardItem& item : saved_.items) {
    if (SetClipboardData(item.format, item.handle) == nullptr) break;
    item.handle = nullptr;
  }
}

void OfferWindow::putSavedBackAtExit(HWND hwnd) {
  if (!state_.pending()) return;
  if (OpenClipboard(hwnd)) {
    if (GetClipboardOwner() == hwnd) {
      putSavedItems();
    }
    CloseClipboard();
  }
  state_.finish();
  settle(hwnd);
}

void OfferWindow::settle(HWND hwnd) {
  KillTimer(hwnd, kRestoreTimer);
  saved_.free();
  text_.clear();
  pending_.store(state_.pending());
}

void OfferWindow::schedule(HWND hwnd, std::chrono::milliseconds delay) {
  SetTimer(hwnd, kRestoreTimer, static_cast<UINT>(std::max<std::int64_t>(delay.count(), 1)),
           nullptr);
}

}  // namespace

bool offerPaste(std::string text, ClipboardSnapshot& saved, DWORD targetProcess) {
  return OfferWindow::instance().offer(std::move(text), saved, targetProcess);
}

bool finishPendingPaste() {
  return OfferWindow::instance().restoreNow();
}

void setPasteOfferClock(std::function<std::chrono::steady_clock::time_point()> now) {
  std::lock_guard lock(offerClockMu);
  offerClock = std::move(now);
}

bool pastePending() {
  return OfferWindow::instance().pending();
}

}  // namespace tavo::win
