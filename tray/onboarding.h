// The engine as code outside it finds it (hooks, foreground tracking, the
// before-exit step, the tray's commands), and the tray command that stops
// correction in the application in front.
#pragma once

#include <functional>
#include <string>

#include "settings/error.h"

namespace tavo {

class App;

namespace settings {
struct Config;
}

namespace tray {

// Publishes the engine, once start-up has built it; null withdraws it.
void setTrayApp(App* app);
// The published engine, or null before start-up has published it.
App* getTrayApp();

struct PauseResult {
  std::string app;     // the application identifier that was excluded
  bool added = false;  // false: the exclusion list already covered it
  Error error;
};

// Adds the foreground application of the engine to the excluded
// applications and saves the settings, also when nothing was added. After a
// failed save the in-memory list keeps the addition, so correction stops in
// that application at once all the same.
PauseResult pauseFrontmostApp(App* app);

// The same for an engine's settings record and foreground lookup, either of
// which may be missing.
PauseResult excludeFrontmostApp(settings::Config* config,
                                const std::function<std::string()>& frontmostApp);

}  // namespace tray
}  // namespace tavo
