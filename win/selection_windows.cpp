#include "win/selection_windows.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "base/detached_thread.h"
#include "base/logging.h"
#include "base/wide_text_windows.h"
#include "engine/injection.h"
#include "layout/layout_conversion.h"
#include "unicode/utf8.h"

namespace tavo::win {

namespace {

constexpr std::uint32_t kVkLeftControl = 0xA2;
constexpr std::uint32_t kVkC = 0x43;
constexpr std::uint32_t kVkV = 0x56;

std::atomic<HWND> clipboardOwner{nullptr};

struct InputSlot {
  std::mutex mu;
  SelectionInput input;
};

InputSlot& inputSlot() {
  static InputSlot slot;
  return slot;
}

SelectionInput currentInput() {
  InputSlot& slot = inputSlot();
  std::lock_guard lock(slot.mu);
  return slot.input;
}

// Closes the clipboard on every way out of a function that opened it.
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
  const HANDLE data = GetClipboardData(format);
  if (data == nullptr) return false;
  const HGLOBAL copy = cloneClipboardHandle(data);
  if (copy == nullptr) return false;
  snapshot.items.push_back({format, copy});
  return true;
}

// Holds injectMu and the injecting flag for one step of synthetic input,
// never across a clipboard wait, so that the engine can give the held keys
// back while the conversion waits.
class InjectionLock {
 public:
  InjectionLock() : lock_(injectMu()) {}

 private:
  std::lock_guard<std::mutex> lock_;
  InjectingScope injecting_;
};

// Reads still running on a thread of their own after their wait ran out.
std::atomic<int> outstandingReads{0};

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
  outstandingReads.fetch_add(1);
  const Error started = startDetachedThread([state, work = std::move(work)] {
    std::optional<T> result;
    try {
      result.emplace(work());
    } catch (...) {
      result.reset();
    }
    // Counted off before the caller can see the result, so that a
    // conversion started right after this one does not find it outstanding.
    outstandingReads.fetch_sub(1);
    {
      std::lock_guard lock(state->mu);
      state->result = std::move(result);
      state->done = true;
    }
    state->cv.notify_all();
  });
  if (started.failed()) {
    outstandingReads.fetch_sub(1);
    return std::nullopt;
  }
  std::unique_lock lock(state->mu);
  if (!state->cv.wait_for(lock, timeout, [&state] { return state->done; })) return std::nullopt;
  return std::move(state->result);
}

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
    DWORD process = 0;
    GetWindowThreadProcessId(reading, &process);
    reader = process == targetProcess_ ? RenderReader::target : RenderReader::other;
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

std::string windowClassName(HWND window) {
  std::array<wchar_t, 256> name{};
  const int length = GetClassNameW(window, name.data(), static_cast<int>(name.size()));
  return length > 0 ? fromWide(std::wstring_view(name.data(), static_cast<std::size_t>(length)))
                    : std::string();
}

class Conversion {
 public:
  Conversion(SelectionInput input, const std::function<bool()>& abandoned)
      : input_(std::move(input)), abandoned_(abandoned) {}
  void run();

 private:
  bool abandoned() const { return abandoned_ && abandoned_(); }
  HWND foreground() const {
    return input_.foregroundWindow ? input_.foregroundWindow() : GetForegroundWindow();
  }
  std::uint32_t heldModifiers() const { return input_.heldModifiers ? input_.heldModifiers() : 0; }
  Error sendModifiers(std::uint32_t mask, bool up) const {
    if (mask == 0 || !input_.sendModifiers) return {};
    return input_.sendModifiers(mask, up);
  }
  bool sendCombo(std::uint32_t keyVK) const {
    return input_.sendComboKey && input_.sendComboKey(kVkLeftControl, keyVK);
  }
  // Emptying the clipboard waits for its owner's WM_DESTROYCLIPBOARD, so
  // the restore runs with a bounded wait too, owning the saved content.
  void restoreSnapshotIfStill(DWORD sequence) {
    if (clipboardSequence() != sequence) return;
    auto saved = std::make_shared<ClipboardSnapshot>(std::move(saved_));
    const auto restore = [saved] { return setClipboardContents(saved->items); };
    const std::optional<bool> put = runBounded<bool>(restore, kClipboardReadWait);
    if (!put) {
      logging::log("Manual convert: the clipboard's owner does not answer; not put back");
    } else if (!*put) {
      logging::log("Manual convert: the clipboard stays held by another program; not put back");
    }
  }
  bool saveClipboard();
  bool copySelection();
  void convertCopied(HWND window);
  void restoreModifiers() const;

  SelectionInput input_;
  const std::function<bool()>& abandoned_;
  ClipboardSnapshot saved_;
  std::uint32_t releasedModifiers_ = 0;
};

void Conversion::run() {
  if (clipboardOwner.load() == nullptr) {
    // Emptying the clipboard with no owner leaves it to nobody.
    logging::log("Manual convert: no window to own the clipboard; nothing done");
    return;
  }
  const HWND window = foreground();
  if (isConsoleWindowClass(windowClassName(window))) {
    // Ctrl+C there interrupts the running program instead of copying.
    logging::vlog("Manual convert: console window, nothing sent");
    if (input_.showMessage) input_.showMessage(kConsoleSelectionTitle, kConsoleSelectionText);
    return;
  }
  if (!saveClipboard() || abandoned()) return;
  const DWORD beforeCopy = clipboardSequence();
  if (copySelection() && waitClipboardChange(beforeCopy, kCopyWait)) {
    if (abandoned()) {
      // Given up on after the copy: the copied text does not stay in place
      // of the user's clipboard.
      restoreSnapshotIfStill(clipboardSequence());
    } else {
      convertCopied(window);
    }
  }
  restoreModifiers();
}

bool Conversion::saveClipboard() {
  // A paste still waiting for its target gives the user's clipboard back
  // first, so that it is what gets saved.
  if (!OfferWindow::instance().restoreNow()) {
    logging::vlog("Manual convert: earlier paste not finished");
    return false;
  }
  if (outstandingReads.load() > 0) {
    logging::vlog("Manual convert: clipboard still held up by a late rendering");
    return false;
  }
  std::optional<ClipboardCapture> capture =
      runBounded<ClipboardCapture>(captureClipboard, kClipboardReadWait);
  if (!capture) {
    logging::log("Manual convert: the clipboard's owner does not render its data; left alone");
    return false;
  }
  if (!capture->ok) {
    logging::vlog("Manual convert: clipboard format cannot be preserved");
    return false;
  }
  saved_ = std::move(capture->snapshot);
  return true;
}

bool Conversion::copySelection() {
  const InjectionLock injection;
  if (abandoned()) return false;
  releasedModifiers_ = heldModifiers();
  if (sendModifiers(releasedModifiers_, true).failed()) {
    releasedModifiers_ = 0;
    return false;
  }
  return sendCombo(kVkC);
}

void Conversion::convertCopied(HWND window) {
  const DWORD copied = clipboardSequence();
  const std::optional<std::string> text =
      runBounded<std::string>(readClipboard, kClipboardReadWait);
  if (!text) {
    logging::log("Manual convert: the copied text is not rendered; clipboard put back");
    restoreSnapshotIfStill(copied);
    return;
  }
  if (text->empty() || foreground() != window || abandoned()) {
    restoreSnapshotIfStill(copied);
    return;
  }

  const std::string converted = layout::kEnglishRussian.convertByScript(*text);
  const bool toRussian = !layout::hasCyrillic(*text);
  DWORD targetProcess = 0;
  GetWindowThreadProcessId(window, &targetProcess);
  OfferWindow& offer = OfferWindow::instance();
  if (!offer.offer(converted, saved_, targetProcess)) {
    logging::vlog("Manual convert: converted text could not be offered");
    restoreSnapshotIfStill(copied);
    return;
  }
  bool pasted = false;
  {
    const InjectionLock injection;
    pasted = !abandoned() && foreground() == window && sendCombo(kVkV);
  }
  if (!pasted) {
    offer.restoreNow();
    return;
  }
  if (input_.switchLang) input_.switchLang(toRussian);
  logging::vlog("Manual convert: {} → {}", utf8::quote(*text), utf8::quote(converted));
}

void Conversion::restoreModifiers() const {
  if (releasedModifiers_ == 0) return;
  const InjectionLock injection;
  const Error err = sendModifiers(releasedModifiers_ & heldModifiers(), false);
  if (err.failed()) logging::vlog("Modifier restore failed: {}", err.text());
}

}  // namespace

ClipboardSnapshot::ClipboardSnapshot(ClipboardSnapshot&& other) noexcept
    : items(std::exchange(other.items, {})) {}

ClipboardSnapshot& ClipboardSnapshot::operator=(ClipboardSnapshot&& other) noexcept {
  if (this != &other) {
    free();
    items = std::exchange(other.items, {});
  }
  return *this;
}

void ClipboardSnapshot::free() {
  for (ClipboardItem& item : items) {
    if (item.handle != nullptr) GlobalFree(item.handle);
  }
  items.clear();
}

void setClipboardOwner(HWND owner) {
  clipboardOwner.store(owner);
}

bool openClipboard() {
  return openClipboardAs(clipboardOwner.load());
}

bool openClipboardAs(HWND window) {
  for (int attempt = 0; attempt < kClipboardOpenAttempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(clipboardOpenDelay(attempt));
    if (OpenClipboard(window)) return true;
  }
  return false;
}

HGLOBAL cloneClipboardHandle(HANDLE handle) {
  const HGLOBAL source = static_cast<HGLOBAL>(handle);
  const SIZE_T size = GlobalSize(source);
  if (size == 0) return nullptr;
  const void* from = GlobalLock(source);
  if (from == nullptr) return nullptr;
  const HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
  if (copy == nullptr) {
    GlobalUnlock(source);
    return nullptr;
  }
  void* to = GlobalLock(copy);
  if (to == nullptr) {
    GlobalFree(copy);
    GlobalUnlock(source);
    return nullptr;
  }
  std::memcpy(to, from, size);
  GlobalUnlock(copy);
  GlobalUnlock(source);
  return copy;
}

ClipboardCapture captureClipboard() {
  ClipboardCapture capture;
  const OpenedClipboard clipboard;
  if (!clipboard.isOpen()) return capture;
  for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
    if (!captureFormat(format, capture.snapshot)) {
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
  if (!EmptyClipboard()) return false;
  for (ClipboardItem& item : items) {
    if (SetClipboardData(item.format, item.handle) == nullptr) return false;
    item.handle = nullptr;
  }
  return true;
}

ClipboardSnapshot textClipboard(std::string_view text) {
  std::u16string units = utf8::toUtf16(text);
  units.push_back(u'\0');
  const SIZE_T bytes = units.size() * sizeof(char16_t);
  ClipboardSnapshot result;
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (block == nullptr) return result;
  void* target = GlobalLock(block);
  if (target == nullptr) {
    GlobalFree(block);
    return result;
  }
  std::memcpy(target, units.data(), bytes);
  GlobalUnlock(block);
  result.items.push_back({kFormatUnicodeText, block});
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
  std::string text = decodeClipboardText(units, size);
  GlobalUnlock(block);
  return text;
}

bool waitClipboardChange(DWORD sequence, std::chrono::milliseconds timeout) {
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

void setSelectionInput(SelectionInput input) {
  InputSlot& slot = inputSlot();
  std::lock_guard lock(slot.mu);
  slot.input = std::move(input);
}

void convertSelectedText(detect::Detector& /*detector*/, const std::function<bool()>& abandoned) {
  Conversion conversion(currentInput(), abandoned);
  conversion.run();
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
