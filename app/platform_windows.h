// The Windows program's platform: every step of start-up that needs the
// system (single instance, hooks, input synthesis, foreground tracking,
// password fields, clipboard conversion, tray, termination requests),
// filled in one place.
#pragma once

#include "app/program.h"

namespace tavo::entry {

// Fills every entry of the platform for Windows; the platform must outlive
// runProgram (the tray reads its hook readiness and endProcess when it
// starts, so a caller may replace those first).
void installWindowsPlatform(Platform& platform);

}  // namespace tavo::entry
