// Text output of tavo.exe. A program of the GUI subsystem starts without a
// console, so what the usage and the maintenance commands print would reach
// nobody when they are run from a command prompt: the streams here find the
// console of the program that started tavo.exe.
#pragma once

#include "app/maintenance.h"

namespace tavo::app {

// Standard output and error. A stream that the caller redirected (to a
// file or a pipe) is written as it is, in UTF-8. Otherwise the first text
// written attaches the process to its parent's console (cmd.exe,
// PowerShell) and goes there as UTF-16, so Cyrillic words show whatever the
// console's code page; with no parent console it goes nowhere. Nothing is
// attached before the first write, so a normal start never holds on to the
// console it was started from.
Streams consoleStreams();

}  // namespace tavo::app
