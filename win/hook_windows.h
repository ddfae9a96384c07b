// The hook thread: the low-level keyboard and mouse hooks and the
// foreground observer, with their message loop, for the life of the
// process. A watchdog on that loop installs the hooks again when the system
// has removed them.
#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "base/error.h"
#include "engine/input_sink.h"
#include "win/hook.h"

namespace tavo::win {

// Starts the hook thread unless it runs; safe from several threads.
Error ensureKeyboardHook();
bool isKeyboardHookReady();
// Keeps retrying ensureKeyboardHook every 2 s in the background until it
// succeeds; returns at once.
void retryKeyboardHookInBackground();
// How often the hook thread's watchdog looks and how long input may go
// unseen by the hooks; takes effect when the hook thread starts. The
// defaults are HookWatchdog's.
void setHookWatchdogTiming(std::chrono::milliseconds interval,
                           std::chrono::milliseconds unseenLimit);
// Takes both hooks out the way the system removes a hook that took too
// long: nobody is told, and only the watchdog can notice. False when the
// hook thread does not run. For tests.
bool dropHooksUnannounced();

// The engine the hooks and the foreground observer hand events to; null
// withdraws it, after which every event passes.
void attachEngine(InputSink* engine);

// Where the hooks report to the tray. Either may be empty. setTrayState is
// told whether the hooks run after every start attempt and when the
// watchdog finds them lost or installs them again; the tray adds its own
// enabled switch.
void setHookTrayMessages(std::function<void(std::string_view title, std::string_view text)> show);
void setHookTrayState(std::function<void(bool hookReady)> setTrayState);
// Told, away from the hook thread, when the window in front goes over to a
// program running as administrator (whose keys the hooks do not see) and
// when it comes back.
void setHookTrayElevated(std::function<void(bool elevatedInFront)> show);
// Whether the next start of the hooks shows the "Tavo работает"
// notification (once; the program asks for it on its first start only).
// On until set.
void setHookAnnouncesStart(bool announce);

}  // namespace tavo::win
