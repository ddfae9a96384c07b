/*
 * Decides whether a window coming to the front changes the current application, and derives the
 * identifier from the executable's name. FrontmostTracker::update rejects windows that don't
 * count, asks the given ForegroundSystem for the name, stores the result and only then reports the
 * change.
 */
#include "win/foreground.h"

#include <algorithm>

#include "engine/platform.h"
#include "unicode/utf8.h"

namespace tavo::win {

namespace {

constexpr std::string_view kExeSuffix = ".exe";

}  // namespace

bool isIgnoredWindowClass(std::string_view className) {
  return std::find(kIgnoredWindowClasses.begin(), kIgnoredWindowClasses.end(), className) !=
         kIgnoredWindowClasses.end();
}

std::string exeBaseName(std::string_view imagePath) {
  const std::size_t separator = imagePath.find_last_of("\\/");
  std::string_view name =
      separator == std::string_view::npos ? imagePath : imagePath.substr(separator + 1);
  // The strict comparison leaves a file called just ".exe" its name; "C:\a\Foo.exe" gives "Foo".
  if (name.size() > kExeSuffix.size() && name.ends_with(kExeSuffix)) {
    name.remove_suffix(kExeSuffix.size());
  }
  return std::string(name);
}

std::string appIdForExeName(std::string_view exeName) {
  // Lowered before the suffix test, so "Foo.EXE" also becomes "foo".
  std::string name = utf8::toLower(exeName);
  if (name.size() >= kExeSuffix.size() && name.ends_with(kExeSuffix)) {
    name.resize(name.size() - kExeSuffix.size());
  }
  if (name.empty()) return std::string(kOwnAppId);
  return name;
}

std::string FrontmostTracker::appID() const {
  std::lock_guard lock(appIdMu_);
  return appId_;
}

bool FrontmostTracker::update(WindowHandle window, ForegroundSystem& system) {
  if (window == 0) return false;
  if (isIgnoredWindowClass(system.className(window))) return false;

  const std::uint32_t processId = system.processId(window);
  if (processId == system.ownProcessId()) return false;

  std::string id = appIdForExeName(system.exeName(processId));
  // Another window of the same application still counts as a change.
  if (window == lastWindow_.load() && id == appID()) return false;

  lastWindow_.store(window);
  {
    std::lock_guard lock(appIdMu_);
    appId_ = std::move(id);
  }
  // Called with appIdMu_ released, so the receiver may call appID().
  system.appChanged();
  return true;
}

}  // namespace tavo::win
