// One running instance per signed-in user, and the process's interrupt and
// termination requests (the console control events).
#pragma once

#include <windows.h>

#include <chrono>
#include <string_view>

namespace tavo::win {

inline constexpr std::wstring_view kSingleInstanceName = L"Local\\TavoSingleInstance";

// Creates the named mutex and keeps its handle open until the process
// ends. False only when another process already holds the object; a failed
// creation lets this process run.
bool claimSingleInstance();

// Whether a running instance holds the object, without claiming it: the
// maintenance commands run beside it.
bool singleInstanceHeld();

// Blocks until the first interrupt (Ctrl+C, Ctrl+Break) or termination
// (console close, log-off, shut-down) request reaches the process.
void waitForTermination();

// The console control handler waitForTermination registers. It wakes the
// waiter; for a termination request it then holds the system off for up to
// kTerminationGrace, since returning lets Windows end the process before
// the clean-up has run.
BOOL WINAPI consoleControlHandler(DWORD event);
inline constexpr std::chrono::milliseconds kTerminationGrace{10000};

}  // namespace tavo::win
