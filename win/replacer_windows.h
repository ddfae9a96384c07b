// The engine's text output and input replay on Windows: erase and retype a word,
// type characters, re-post held-back keys and clicks, switch the foreground
// window's input language, open and close the mouse gate. Everything is
// sent with SendInput and carries kOwnInputMarker, so the hooks let it pass.
// Called on the replacement worker (setMouseGateState also on the hook
// thread).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/error.h"
#include "engine/key_event.h"
#include "engine/platform.h"
#include "win/input.h"

namespace tavo::win {

// One SendInput call for the whole list: (records inserted, error).
SendResult sendInputs(std::span<const InputRecord> records);

// The modifiers the keyboard hook saw go down that are really down now.
// Everything that presses a modifier again asks this first; a key the hook
// still counts but the system has up marks the hook's record stale.
std::uint32_t heldModifiersNow();

// count Backspaces and the text in one batch, with the held modifiers
// released around it; then the input language that matches the text.
// errReplaceNotStarted when nothing at all was inserted.
Error replaceText(std::int64_t count, std::string_view text);
void sendChar(char32_t c);
void sendEnter(KeyCode k, KeyFlags f);
// A Caps Lock press and release when Caps Lock is not already as asked
// (on or off); nothing otherwise. True when it pressed the key.
bool switchCapsLock(bool on);
void postKeyEvent(KeyCode k, KeyChar c, KeyFlags f);
void postMouseEvent(std::uint64_t token, std::int64_t eventType);
void releaseMouseEvent(std::uint64_t token);
void setMouseGateState(bool on);

// Modifier down, key down, key up, modifier up; false when sending failed.
bool sendComboKey(std::uint32_t modifierVk, std::uint32_t keyVk);
// One batch pressing (up false) or releasing (up true) the mask's keys.
Error sendModifiers(std::uint32_t mask, bool up);

LayoutHandle foregroundHkl();
// Asks the foreground window for the Russian or the English layout, unless
// it already has that language.
void switchLang(bool toRussian);

// The window in front, as the input system sees it; 0 when none.
std::uint64_t foregroundWindowNow();

}  // namespace tavo::win
