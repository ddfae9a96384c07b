#include "win/instance_windows.h"

#include <string>

#include "base/handles_windows.h"
#include "base/logging.h"

namespace tavo::win {

namespace {

// Manual reset: every waiter wakes, and a request that came before the
// wait is not lost.
HANDLE terminationRequested() {
  static const HANDLE kEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return kEvent;
}

}  // namespace

bool claimSingleInstance() {
  const std::wstring name(kSingleInstanceName);
  // The handle stays open on purpose: the object lives as long as the process.
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  return !(mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS);
}

bool singleInstanceHeld() {
  const std::wstring name(kSingleInstanceName);
  const OwnedHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()));
  return mutex != nullptr;
}

BOOL WINAPI consoleControlHandler(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      logging::vlog("console control event {}", event);
      SetEvent(terminationRequested());
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      logging::vlog("console control event {}", event);
      SetEvent(terminationRequested());
      // The shutdown thread ends the process from inside this wait.
      Sleep(static_cast<DWORD>(kTerminationGrace.count()));
      return TRUE;
    default:
      return FALSE;
  }
}

void waitForTermination() {
  const HANDLE requested = terminationRequested();
  if (requested == nullptr) {
    // Without the event no request can be noticed; waking now would end
    // the program at once.
    logging::log("Cannot wait for termination requests: error {}", GetLastError());
    Sleep(INFINITE);
    return;
  }
  if (!SetConsoleCtrlHandler(consoleControlHandler, TRUE)) {
    logging::log("Cannot receive console control events: error {}", GetLastError());
  }
  WaitForSingleObject(requested, INFINITE);
}

}  // namespace tavo::win
