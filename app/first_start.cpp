#include "app/first_start.h"

#include <system_error>

#include "base/error.h"
#include "base/file_util.h"
#include "base/logging.h"

namespace tavo::app {

bool claimFirstStart(const std::filesystem::path& configDir) {
  const std::filesystem::path marker = configDir / fileutil::pathFromUtf8(kFirstStartMarker);
  std::error_code failed;
  if (std::filesystem::exists(marker, failed)) return false;
  if (failed) {
    // Unknown is not the first start: a notification at every start is
    // what the marker avoids.
    logging::log("First start marker not readable: {}", failed.message());
    return false;
  }
  Error written = fileutil::createDirs(configDir);
  if (!written.failed()) {
    written = fileutil::writeFile(marker, "The start notification was shown.\n");
  }
  if (written.failed()) logging::log("First start marker not written: {}", written.text());
  return true;
}

}  // namespace tavo::app
