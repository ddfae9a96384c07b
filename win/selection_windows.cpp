#include "win/selection_windows.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "base/logging.h"
#include "detect/keymap.h"
#include "engine/injection.h"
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

// Holds injectMu and the injecting flag for the whole conversion.
class InjectionLock {
 public:
  InjectionLock() : lock_(injectMu()) {}

 private:
  std::lock_guard<std::mutex> lock_;
  InjectingScope injecting_;
};

class Conversion {
 public:
  explicit Conversion(SelectionInput input) : input_(std::move(input)) {}
  void run();

 private:
  std::uint32_t heldModifiers() const { return input_.heldModifiers ? input_.heldModifiers() : 0; }
  Error sendModifiers(std::uint32_t mask, bool up) const {
    if (mask == 0 || !input_.sendModifiers) return {};
    return input_.sendModifiers(mask, up);
  }
  bool sendCombo(std::uint32_t keyVK) const {
    return input_.sendComboKey && input_.sendComboKey(kVkLeftControl, keyVK);
  }
  void restoreSnapshotIfStill(DWORD sequence) {
    if (clipboardSequence() == sequence) setClipboardContents(saved_.items);
  }
  void convertCopied(HWND window);
  void restoreModifiers() const;

  SelectionInput input_;
  ClipboardSnapshot saved_;
  std::uint32_t releasedModifiers_ = 0;
};

void Conversion::run() {
  const HWND window = GetForegroundWindow();
  ClipboardCapture capture = captureClipboard();
  if (!capture.ok) {
    logging::vlog("Manual convert: clipboard format cannot be preserved");
    return;
  }
  saved_ = std::move(capture.snapshot);
  const DWORD beforeCopy = clipboardSequence();

  releasedModifiers_ = heldModifiers();
  if (sendModifiers(releasedModifiers_, true).failed()) return;

  if (sendCombo(kVkC) && waitClipboardChange(beforeCopy, kCopyWait)) convertCopied(window);
  restoreModifiers();
}

void Conversion::convertCopied(HWND window) {
  const DWORD copied = clipboardSequence();
  const std::string text = readClipboard();
  if (text.empty() || GetForegroundWindow() != window) {
    restoreSnapshotIfStill(copied);
    return;
  }

  const std::string converted = keymap::convertByScript(text);
  const bool toRussian = !keymap::hasCyrillic(text);
  ClipboardSnapshot replacement = textClipboard(converted);
  if (replacement.items.empty()) {
    restoreSnapshotIfStill(copied);
    return;
  }
  if (!setClipboardContents(replacement.items)) {
    replacement.free();
    setClipboardContents(saved_.items);
    return;
  }

  const DWORD placed = clipboardSequence();
  if (GetForegroundWindow() == window && sendCombo(kVkV)) {
    std::this_thread::sleep_for(kPasteSettle);
    restoreSnapshotIfStill(placed);
    if (input_.switchLang) input_.switchLang(toRussian);
    logging::vlog("Manual convert: {} → {}", utf8::quote(text), utf8::quote(converted));
    return;
  }
  restoreSnapshotIfStill(placed);
}

void Conversion::restoreModifiers() const {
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
  for (int attempt = 0; attempt < kClipboardOpenAttempts; ++attempt) {
    if (OpenClipboard(clipboardOwner.load())) return true;
    std::this_thread::sleep_for(kClipboardOpenRetryDelay);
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

void convertSelectedText(detect::Detector& /*detector*/) {
  const InjectionLock injection;
  Conversion conversion(currentInput());
  conversion.run();
}

}  // namespace tavo::win
