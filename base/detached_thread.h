// Work started on a thread that nobody joins: watchers that live as long as
// the process, and bounded waits that leave a stuck call behind.
//
// On Windows the thread is the system's own, not a detached std::thread:
// the POSIX thread layer the Windows build links recycles a detached
// thread's record while the thread is still ending, and a thread started at
// that moment can find its start routine gone (a hang or a crash).
#pragma once

#include <functional>

#include "base/error.h"

namespace tavo {

// Runs work on a new thread and returns at once. An exception that leaves
// work ends that thread quietly: nothing crosses the thread's boundary, so
// work reports its own failures. Fails (work not run) when no thread starts.
Error startDetachedThread(std::function<void()> work);

}  // namespace tavo
