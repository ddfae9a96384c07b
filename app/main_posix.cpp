// Entry point of the native build for POSIX systems. It runs the same
// program as tavo.exe: the maintenance commands behave exactly alike, and
// the normal start-up builds every portable part. There are no hooks, tray
// or foreground tracking here, and the engine's platform operations do
// nothing, so the program runs until SIGINT or SIGTERM asks it to end,
// after which it cleans up as on Windows.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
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

// One process per start (no single-instance object), no tray and no
// keyboard hook; the engine reaches nothing outside itself.
class PosixPlatform final : public tavo::app::InstanceGuard,
                            public tavo::app::StartUpSteps,
                            public tavo::app::Shell {
 public:
  bool claim() override { return true; }
  void tellRunning() override {}
  bool heldElsewhere() override { return false; }

  tavo::Result<tavo::detect::Dict> loadDict(std::string_view lang) override {
    return tavo::detect::loadDict(lang);
  }
  tavo::layout::ReadKey russianKeyReader() override { return {}; }
  std::function<void()> startCustomDictionary(tavo::detect::Detector& detector) override {
    return tavo::app::startCustomDictionary(detector);
  }
  std::unique_ptr<tavo::EnginePlatform> enginePlatform() override {
    return std::make_unique<tavo::InertPlatform>();
  }
  void attachEngine(tavo::InputSink* /*engine*/) override {}

  void startTray(const tavo::app::StartedProgram& /*program*/) override {}
  void showTrayMessage(std::string_view /*title*/, std::string_view /*text*/) override {}
  void refreshFrontmostApp() override {}
  void runAppLoop() override { waitForever(); }
  bool listensForTermination() override { return true; }
  void waitForTermination() override { waitForTerminationSignal(); }
  void endProcess(int status) override { tavo::app::exitImmediately(status); }
};

}  // namespace

int main(int argc, char** argv) {
  // Blocked in every thread, SIGINT and SIGTERM stay pending until the
  // shutdown thread takes them with sigwait, however early they arrive.
  const sigset_t signals = terminationSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  const std::vector<std::string> arguments(argv, argv + argc);
  PosixPlatform posix;
  tavo::app::Platform platform{posix, posix, posix};
  return tavo::app::runProgram(arguments, platform, tavo::app::standardStreams());
}
