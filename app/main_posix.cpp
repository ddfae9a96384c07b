// Entry point of the native build for POSIX systems. It runs the same
// program as tavo.exe: the maintenance commands behave exactly alike, and
// the normal start-up builds every portable part. There are no hooks, tray
// or foreground tracking here, and the engine's platform operations do
// nothing, so the program runs until SIGINT or SIGTERM asks it to end,
// after which it cleans up as on Windows.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/custom_dict_watcher.h"
#include "app/program.h"
#include "base/logging.h"

namespace {

sigset_t terminationSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

void waitForTerminationSignal() {
  const sigset_t signals = terminationSignals();
  int received = 0;
  while (sigwait(&signals, &received) != 0 || (received != SIGINT && received != SIGTERM)) {
  }
  tavo::logging::vlog("received signal {}", received);
}

// Nothing drives this thread once start-up is done; the shutdown thread
// ends the process.
[[noreturn]] void waitForever() {
  for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
  // Blocked in every thread, SIGINT and SIGTERM stay pending until the
  // shutdown thread takes them with sigwait, however early they arrive.
  const sigset_t signals = terminationSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  const std::vector<std::string> arguments(argv, argv + argc);
  tavo::entry::Platform platform;
  platform.waitForTermination = waitForTerminationSignal;
  platform.runAppLoop = waitForever;
  platform.startCustomDictionary = tavo::entry::startCustomDictionary;
  return tavo::entry::runProgram(arguments, platform, tavo::entry::standardStreams());
}
