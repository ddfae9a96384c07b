// The decisions of the selection conversion that need no clipboard: which
// windows must never get a Ctrl+C, and how long the copy is waited for.
// selection_windows does what they decide.
#pragma once

#include <chrono>
#include <string_view>

namespace tavo::win {

// How long the application in front is given to copy its selection.
inline constexpr std::chrono::milliseconds kCopyWait{300};

// The notification shown instead of converting in a console window.
inline constexpr std::string_view kConsoleSelectionTitle = "Tavo";
inline constexpr std::string_view kConsoleSelectionText =
    "В окне консоли выделение не преобразуется: Ctrl+C прервал бы программу";

// Consoles and terminals, where Ctrl+C interrupts the running program
// instead of copying: the classic console, Windows Terminal, and the
// common terminal emulators.
bool isConsoleWindowClass(std::string_view className);

}  // namespace tavo::win
