// The hook thread: the low-level keyboard and mouse hooks and the
// foreground observer, with their message loop, for the life of the
// process; and the connection of hooks and input synthesis to the program
// entry.
#pragma once

#include <functional>
#include <string_view>

#include "engine/main.h"
#include "settings/error.h"
#include "win/hook_control.h"

namespace tavo::win {

// Starts the hook thread unless it runs; safe from several threads.
Error ensureKeyboardHook();
bool isKeyboardHookReady();
// Keeps retrying ensureKeyboardHook every 2 s in the background until it
// succeeds; returns at once.
void waitForAccessibility();
// The engine's key-down handler; an empty one lets every key through.
void setKeyEventHandler(KeyEventHandler handler);

// Where the hooks report to the tray. Either may be empty. setTrayState is
// told whether the hooks run after every start attempt; the tray adds its
// own enabled switch.
void setHookTrayMessages(std::function<void(std::string_view title, std::string_view text)> show);
void setHookTrayState(std::function<void(bool hookReady)> setTrayState);

// Fills the platform's hook entries and adds the input operations to its
// platformOps (on top of the ones it gave before); also gives the
// selection conversion its input. The platform must outlive runProgram.
void installInputPlatform(entry::Platform& platform);

}  // namespace tavo::win
