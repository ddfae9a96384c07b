// The tray command that stops correction in one application: it adds the
// application to the excluded ones and saves the settings.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace tavo {

namespace settings {
struct Config;
}

namespace tray {

struct PauseResult {
  std::string app;     // the application identifier that was excluded
  bool added = false;  // false: the exclusion list already covered it
  Error error;
};

// Adds the application to the excluded applications and saves the
// settings, also when nothing was added. After a failed save the in-memory
// list keeps the addition, so correction stops in that application at once
// all the same. An empty identifier (the application in front is unknown)
// changes nothing.
PauseResult excludeApp(settings::Config& config, std::string_view appId);

}  // namespace tray
}  // namespace tavo
