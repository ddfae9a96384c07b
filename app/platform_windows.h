// The Windows program's platform: every step of start-up that needs the
// system (single instance, hooks, input synthesis, foreground tracking,
// password fields, clipboard conversion, tray, termination requests), in
// one place.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "app/program.h"

namespace tavo::app {

class WindowsPlatform final : public InstanceGuard,
                              public StartUpSteps,
                              public Shell,
                              public KeyboardHook {
 public:
  // Connects the hooks to the tray (their messages and each start attempt
  // for the tooltip) and the selection conversion to the input synthesis.
  WindowsPlatform();

  // The platform as start-up takes it; lives as long as this object.
  Platform platform() { return {*this, *this, *this, this}; }

  bool claim() override;
  void tellRunning() override;
  bool heldElsewhere() override;

  Result<detect::Dict> loadDict(std::string_view lang) override;
  layout::ReadKey russianKeyReader() override;
  std::function<void()> startCustomDictionary(detect::Detector& detector) override;
  std::unique_ptr<EnginePlatform> enginePlatform() override;
  void attachEngine(InputSink* engine) override;

  void startTray(const StartedProgram& program) override;
  void showTrayMessage(std::string_view title, std::string_view text) override;
  void refreshFrontmostApp() override;
  // Every end of the process that does not pass the tray's Quit takes the
  // icon out first, so that none is left behind by the clock.
  void runAppLoop() override;
  bool listensForTermination() override { return true; }
  void waitForTermination() override;
  void endProcess(int status) override;

  Error ensure() override;
  bool ready() override;
  void retryInBackground() override;
};

}  // namespace tavo::app
