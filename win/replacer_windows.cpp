/*
 * Turns requests to retype, replay or switch language into input records and hands them to the
 * current InputSystem, with sendInputs as the single way out for keys, text and clicks. Code that
 * has to work around held modifiers takes them from heldModifiersNow, which checks the hook's
 * record against the system. The record of modifiers, the captured clicks and the mouse gate are
 * shared with the hook through hookState(). Language changes take another path: switchLang posts a
 * request to the foreground window.
 */
#include "win/replacer_windows.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "base/logging.h"
#include "layout/layout_conversion.h"
#include "win/hook.h"
#include "win/input_windows.h"
#include "win/winkeys.h"

namespace tavo::win {

// The result is the overlap of both views: with recorded bits 011 and 110 really down, it returns
// 010 and bit 001 marks the record stale. A modifier that is down but was never recorded is left
// out.
std::uint32_t heldModifiersNow() {
  const std::uint32_t recorded = hookState().heldModifiers.load();
  if (recorded == 0) return 0;
  const std::shared_ptr<InputSystem> system = inputSystem();
  const std::uint32_t reallyDown = system->modifiersDown();
  if ((recorded & ~reallyDown) != 0) hookState().modifiersStale.store(true);
  return recorded & reallyDown;
}

// An empty list counts as success and never reaches the system, so callers may pass a batch that
// turned out empty.
SendResult sendInputs(std::span<const InputRecord> records) {
  if (records.empty()) return {};
  const std::shared_ptr<InputSystem> system = inputSystem();
  const SendInputCall call = system->sendInput(records);
  return sendInputsResult(records.size(), call.inserted, call.lastError, system->errorText());
}

Error replaceText(std::int64_t count, std::string_view text) {
  const std::shared_ptr<InputSystem> system = inputSystem();
  const ScanCodeFn scanCode = system->scanCode();
  // This first reading decides which modifiers the batch works around and limits what may be
  // pressed again afterwards.
  const std::uint32_t mods = heldModifiersNow();
  InputBatch records = replaceTextInputs(count, text, mods, scanCode);
  if (records.empty()) return {};
  // A control that completes the word inline (an address bar, a search
  // box) selects the suggested rest after the caret, and the first
  // Backspace would take the selection instead of a letter: Delete takes
  // it first, where the control tells its selection.
  if (count > 0 && system->focusedSelection()) {
    const InputRecord deleteKeys[] = {keyInput(vk::kDelete, true, false, scanCode),
                                      keyInput(vk::kDelete, true, true, scanCode)};
    // Delete goes directly before the first Backspace rather than at the start of the batch, so
    // that whatever precedes the Backspaces, such as modifier releases, still comes first.
    const std::size_t firstBackspace = static_cast<std::size_t>(
        std::find_if(records.begin(), records.end(),
                     [](const InputRecord& r) { return r.vk == vk::kBack; }) -
        records.begin());
    records.insert(records.begin() + static_cast<std::ptrdiff_t>(firstBackspace),
                   std::begin(deleteKeys), std::end(deleteKeys));
  }

  const SendResult sent = sendInputs(records);
  Error error = sent.error;
  // If nothing was inserted, no modifier was released and none needs pressing; a batch inserted
  // only in part still gets this step.
  if (mods != 0 && sent.sent != 0) {
    // Only the modifiers the user still holds go down again.
    InputBatch restore;
    // Read again because the user may have let go meanwhile: with Ctrl and Shift held before and
    // only Shift now, only Shift is pressed.
    modifierInputs(mods & heldModifiersNow(), false, restore, scanCode);
    const SendResult restored = sendInputs(restore);
    // The first failure wins; an error from restoring is reported only when the text itself went
    // through.
    if (!error.failed()) error = restored.error;
  }
  // Checked before the general error so that the caller can tell an untouched field from one
  // changed in part.
  if (sent.sent == 0) return errReplaceNotStarted();
  if (error.failed()) return error;

  // Reached only when both the text and the modifiers went through, so a failed replacement leaves
  // the input language alone.
  switchLang(layout::hasCyrillic(text));
  return {};
}

void sendChar(char32_t c) {
  InputBatch records;
  unicodeInputs(c, records);
  const SendResult sent = sendInputs(records);
  if (sent.error.failed()) logging::vlog("SendInput Unicode failed: {}", sent.error.text());
}

void sendEnter(KeyCode k, KeyFlags f) {
  postKeyEvent(k, keychar::kReturn, f);
}

// The key toggles, so the state is read first. False means either that nothing was needed or that
// sending failed; only the log tells them apart.
bool switchCapsLock(bool on) {
  const std::shared_ptr<InputSystem> system = inputSystem();
  const bool isOn = system->capsLockOn();
  if (isOn == on) return false;
  const InputRecord records[] = {
      keyInput(vk::kCapital, false, false, system->scanCode()),
      keyInput(vk::kCapital, false, true, system->scanCode()),
  };
  const SendResult sent = sendInputs(records);
  if (sent.error.failed()) {
    logging::vlog("SendInput Caps Lock failed: {}", sent.error.text());
    return false;
  }
  return true;
}

// postKeyInputs decides the form of the replay from the key, its character, its flags and the
// modifiers held now; a text replay goes through sendChar as a single character.
void postKeyEvent(KeyCode k, KeyChar c, KeyFlags f) {
  const KeyReplay replay = postKeyInputs(k, c, f, heldModifiersNow(), inputSystem()->scanCode());
  switch (replay.kind) {
    case KeyReplay::Kind::nothing:
      return;
    case KeyReplay::Kind::text:
      sendChar(static_cast<char32_t>(replay.text));
      return;
    case KeyReplay::Kind::keys: {
      const SendResult sent = sendInputs(replay.records);
      if (sent.error.failed()) logging::vlog("SendInput replay failed: {}", sent.error.text());
      return;
    }
  }
}

// A token with no captured click is ignored. The position comes from the captured event, not from
// where the pointer is now.
void postMouseEvent(std::uint64_t token, std::int64_t eventType) {
  const std::optional<CapturedMouse> captured = hookState().mouseSlots.captured(token);
  if (!captured) return;
  const std::shared_ptr<InputSystem> system = inputSystem();
  const VirtualScreen screen = system->virtualScreen();
  // The virtual screen's origin is passed along because left and top can be negative, as with a
  // monitor to the left of the primary one.
  const MousePoint at = normalizeMousePoint(captured->hookEvent.x, captured->hookEvent.y,
                                            screen.left, screen.top, screen.width, screen.height);
  const InputRecord record =
      mouseReplayInput(eventType, captured->hookMessage, captured->hookEvent.mouseData, at);
  // The slot stays in use; the engine releases it after the replay.
  if (sendInputs({&record, 1}).sent != 1) logging::vlog("SendInput mouse replay failed");
}

void releaseMouseEvent(std::uint64_t token) {
  hookState().mouseSlots.release(token);
}

void setMouseGateState(bool on) {
  hookState().mouseGateState.store(on);
}

bool sendComboKey(std::uint32_t modifierVk, std::uint32_t keyVk) {
  const ScanCodeFn scanCode = inputSystem()->scanCode();
  // The key's press and release sit inside the modifier's, and one call sends all four, so other
  // input cannot fall between them.
  const InputRecord records[] = {
      keyInput(modifierVk, false, false, scanCode),
      keyInput(keyVk, false, false, scanCode),
      keyInput(keyVk, false, true, scanCode),
      keyInput(modifierVk, false, true, scanCode),
  };
  const SendResult sent = sendInputs(records);
  if (sent.error.failed()) {
    logging::vlog("SendInput shortcut failed: {}", sent.error.text());
    return false;
  }
  return true;
}

Error sendModifiers(std::uint32_t mask, bool up) {
  InputBatch records;
  modifierInputs(mask, up, records, inputSystem()->scanCode());
  return sendInputs(records).error;
}

LayoutHandle foregroundHkl() {
  const std::shared_ptr<InputSystem> system = inputSystem();
  return system->foregroundLayout();
}

void switchLang(bool toRussian) {
  const std::shared_ptr<InputSystem> system = inputSystem();
  const WindowHandle window = system->foregroundWindow();
  if (window == 0) return;
  const LayoutHandle current = foregroundHkl();
  // Every language but Russian counts as the other side: with a German layout active, a request
  // for English returns here and changes nothing.
  if ((layoutLanguage(current) == kLangRussian) == toRussian) return;
  const std::vector<LayoutHandle> installed = system->installedLayouts();
  const std::optional<LayoutHandle> chosen = switchLangTarget(current, toRussian, installed);
  // Without a suitable installed layout nothing is posted.
  if (chosen) system->postLanguageRequest(window, *chosen);
}

std::uint64_t foregroundWindowNow() {
  return static_cast<std::uint64_t>(inputSystem()->foregroundWindow());
}

}  // namespace tavo::win
