/*
 * Excludes one application from correction and reports the outcome.
 */
#include "tray/exclude_command.h"

#include "settings/config.h"

namespace tavo::tray {

PauseResult excludeApp(settings::Config& config, std::string_view appId) {
  PauseResult result;
  if (appId.empty()) {
    result.error = Error("frontmost app is unknown");
    return result;
  }
  result.app = appId;
  result.added = config.addExcludedApp(result.app);
  // Saved even when nothing was added, so a repeat can store an addition whose save failed.
  result.error = settings::saveConfig(config);
  return result;
}

}  // namespace tavo::tray
