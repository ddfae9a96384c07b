// Connects the Windows shell (single instance, termination requests,
// foreground tracking, tray, selection conversion) to the program entry.
#pragma once

#include "engine/main.h"

namespace tavo::tray {

// Fills the platform's shell entries. The engine operations it provides
// (frontmostApp, trayEnabled, convertSel) are added on top of whatever
// platformOps gave before, so installers may run in any order as long as
// each keeps the earlier operations the same way. The platform must outlive
// runProgram.
void installShellPlatform(entry::Platform& platform);

}  // namespace tavo::tray
