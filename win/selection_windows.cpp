/*
 * Replaces the selection in the foreground window with its text as the other keyboard layout would
 * have typed it. convertSelectedText picks up the current SelectionInput and gives one Conversion
 * a single run: save the clipboard, release the held modifiers, send Ctrl+C, wait for the
 * clipboard to change, offer the converted text, send Ctrl+V, press the modifiers again. Clipboard
 * sequence numbers show whether the copy has arrived and whether somebody else has written since.
 * The abandoned callback is asked again between steps, because the waits leave time for the
 * request to lapse.
 */
#include "win/selection_windows.h"

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/logging.h"
#include "engine/injection.h"
#include "layout/layout_conversion.h"
#include "unicode/utf8.h"
#include "win/clipboard_windows.h"
#include "win/paste_offer_windows.h"
#include "win/selection.h"
#include "win/window_facts_windows.h"

namespace tavo::win {

namespace {

constexpr std::uint32_t kVkLeftControl = 0xA2;
constexpr std::uint32_t kVkC = 0x43;
constexpr std::uint32_t kVkV = 0x56;

struct InputSlot {
  std::mutex mu;
  std::shared_ptr<SelectionInput> input;
};

InputSlot& inputSlot() {
  static InputSlot slot;
  return slot;
}

// Hands out a shared reference taken under the lock, so a conversion under way keeps its input
// even when setSelectionInput replaces it meanwhile.
std::shared_ptr<SelectionInput> currentInput() {
  InputSlot& slot = inputSlot();
  std::lock_guard lock(slot.mu);
  return slot.input;
}

// Holds injectMu and the injecting flag for one step of synthetic input,
// never across a clipboard wait, so that the engine can give the held keys
// back while the conversion waits.
class InjectionLock {
 public:
  InjectionLock() : lock_(injectMu()) {}

 private:
  // Declared before injecting_ on purpose: members are built in this order and destroyed in
  // reverse, so the scope begins and ends while the mutex is held.
  std::lock_guard<std::mutex> lock_;
  InjectingScope injecting_;
};

// Good for one run, since restoring moves saved_ away. It keeps references to the input and the
// callback, so both must outlive it.
class Conversion {
 public:
  Conversion(SelectionInput& input, const std::function<bool()>& abandoned)
      : input_(input), abandoned_(abandoned) {}
  void run();

 private:
  bool abandoned() const { return abandoned_ && abandoned_(); }
  HWND foreground() const { return input_.foregroundWindow(); }
  std::uint32_t heldModifiers() const { return input_.heldModifiers(); }
  Error sendModifiers(std::uint32_t mask, bool up) const {
    if (mask == 0) return {};
    return input_.sendModifiers(mask, up);
  }
  bool sendCombo(std::uint32_t keyVk) const { return input_.sendComboKey(kVkLeftControl, keyVk); }
  // Emptying the clipboard waits for its owner's WM_DESTROYCLIPBOARD, so
  // the restore runs with a bounded wait too, owning the saved content.
  void restoreSnapshotIfStill(DWORD sequence) {
    // Another number means that somebody has written to the clipboard since, and that newer
    // content must not be overwritten.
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

  SelectionInput& input_;
  const std::function<bool()>& abandoned_;
  ClipboardSnapshot saved_;
  std::uint32_t releasedModifiers_ = 0;
};

void Conversion::run() {
  if (clipboardOwnerWindow() == nullptr) {
    // Emptying the clipboard with no owner leaves it to nobody.
    logging::log("Manual convert: no window to own the clipboard; nothing done");
    return;
  }
  // Remembered before any wait, so that convertCopied can tell whether the user has moved to
  // another window.
  const HWND window = foreground();
  if (isConsoleWindowClass(windowClassName(window))) {
    // Ctrl+C there interrupts the running program instead of copying.
    logging::vlog("Manual convert: console window, nothing sent");
    input_.showMessage(kConsoleSelectionTitle, kConsoleSelectionText);
    return;
  }
  if (!saveClipboard() || abandoned()) return;
  // Read before Ctrl+C goes out; read afterwards, it could already include the copy, and the wait
  // would miss the change.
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
  // Also reached when the copy failed or nothing changed within kCopyWait, because the modifiers
  // may already have been released by then.
  restoreModifiers();
}

bool Conversion::saveClipboard() {
  // A paste still waiting for its target gives the user's clipboard back
  // first, so that it is what gets saved.
  if (!finishPendingPaste()) {
    logging::vlog("Manual convert: earlier paste not finished");
    return false;
  }
  if (clipboardReadsOutstanding().load() > 0) {
    logging::vlog("Manual convert: clipboard still held up by a late rendering");
    return false;
  }
  std::optional<ClipboardCapture> capture =
      runBounded<ClipboardCapture>(captureClipboard, kClipboardReadWait);
  // No value means the wait ran out, while ok being false means the capture finished without a
  // faithful copy. Either way the run ends before Ctrl+C can replace content that could not be put
  // back.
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
  // Keys still held from the user's shortcut would join the combination: with Shift down the
  // target would see Ctrl+Shift+C.
  releasedModifiers_ = heldModifiers();
  if (sendModifiers(releasedModifiers_, true).failed()) {
    // Cleared so that restoreModifiers does not press keys whose release failed.
    releasedModifiers_ = 0;
    return false;
  }
  return sendCombo(kVkC);
}

void Conversion::convertCopied(HWND window) {
  // Taken before the text is read, so that a write by another program during the read makes the
  // later restore stand back.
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
  // Judged from the original text: "ghbdtn" has no Cyrillic letter, so Russian is requested.
  const bool toRussian = !layout::hasCyrillic(*text);
  if (!offerPaste(converted, saved_, windowProcessId(window))) {
    logging::vlog("Manual convert: converted text could not be offered");
    restoreSnapshotIfStill(copied);
    return;
  }
  bool pasted = false;
  {
    const InjectionLock injection;
    // Checked again under the lock, because the window may have changed while the offer was made,
    // and Ctrl+V would then land in the wrong one.
    pasted = !abandoned() && foreground() == window && sendCombo(kVkV);
  }
  if (!pasted) {
    // No Ctrl+V went out, so the offer has to be ended here instead of waiting for a target to
    // read it.
    finishPendingPaste();
    return;
  }
  input_.switchLang(toRussian);
  logging::vlog("Manual convert: {} → {}", utf8::quote(*text), utf8::quote(converted));
}

void Conversion::restoreModifiers() const {
  if (releasedModifiers_ == 0) return;
  const InjectionLock injection;
  // Presses only what is still physically held. If Ctrl and Shift were released for the copy and
  // the user has since let go of Shift, only Ctrl goes down again; pressing Shift too would leave
  // it stuck.
  const Error err = sendModifiers(releasedModifiers_ & heldModifiers(), false);
  if (err.failed()) logging::vlog("Modifier restore failed: {}", err.text());
}

}  // namespace

void setSelectionInput(std::shared_ptr<SelectionInput> input) {
  InputSlot& slot = inputSlot();
  std::lock_guard lock(slot.mu);
  slot.input = std::move(input);
}

void convertSelectedText(const std::function<bool()>& abandoned) {
  const std::shared_ptr<SelectionInput> input = currentInput();
  if (!input) return;
  Conversion conversion(*input, abandoned);
  conversion.run();
}

}  // namespace tavo::win
