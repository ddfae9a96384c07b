// The clean-up that runs before the program ends normally: after Quit from
// the tray, and after an interrupt or termination request.
#pragma once

#include <chrono>
#include <functional>

namespace tavo {

// How long the clean-up waits for a correction in flight.
inline constexpr std::chrono::milliseconds kExitWorkerTimeout{2000};

// What start-up wants done at exit (stop the custom-dictionary watcher,
// close the exception store); replaces any earlier hook, empty clears it.
void setBeforeExitHook(std::function<void()> hook);

// Stops the published engine's worker (waiting at most kExitWorkerTimeout),
// runs the hook and logs the metrics line. Quit and a termination request
// may both run it, even at the same time: each step tolerates a repeat.
void runBeforeExitHook();

}  // namespace tavo
