#include "base/config_dir.h"

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/file_util.h"
#include "base/native_file.h"

namespace tavo::settings {

namespace {

namespace fs = std::filesystem;

std::optional<std::string> nonEmptyEnv(std::string_view name) {
  std::optional<std::string> value = fileutil::getEnv(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

Result<fs::path> homeDir() {
#ifdef _WIN32
  constexpr std::string_view kHomeVar = "USERPROFILE";
  constexpr std::string_view kMissing = "%USERPROFILE% is not defined";
#else
  constexpr std::string_view kHomeVar = "HOME";
  constexpr std::string_view kMissing = "$HOME is not defined";
#endif
  std::optional<std::string> home = nonEmptyEnv(kHomeVar);
  if (!home) return {{}, Error(std::string(kMissing))};
  return {fileutil::pathFromUtf8(*home), {}};
}

// Whether anything at all, even a dangling link, has the name: such an
// entry must never be replaced by a moved one.
bool occupied(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  return !ec && status.type() != fs::file_type::not_found;
}

}  // namespace

Result<fs::path> defaultConfigDir() {
  if (std::optional<std::string> dir = nonEmptyEnv("TAVO_CONFIG_DIR")) {
    return {fileutil::pathFromUtf8(*dir), {}};
  }
  if (std::optional<std::string> dir = nonEmptyEnv("VERREL_CONFIG_DIR")) {
    return {fileutil::pathFromUtf8(*dir), {}};
  }
  Result<fs::path> home = homeDir();
  if (home.failed()) return home;

  fs::path base;
  if (std::optional<std::string> appData = nonEmptyEnv("APPDATA")) {
    base = fileutil::pathFromUtf8(*appData);
  } else {
    base = home.value / "AppData" / "Roaming";
  }
  fs::path dir = base / "Tavo";
  migrateConfigDir(base / "Verrel", dir);
  return {std::move(dir), {}};
}

fs::path configPath() {
  Result<fs::path> dir = defaultConfigDir();
  if (dir.failed()) return fs::path("Library") / "Application Support" / "Tavo" / "config.yaml";
  return dir.value / "config.yaml";
}

void migrateConfigDir(const fs::path& legacy, const fs::path& dir) {
  std::error_code ec;
  // Only a real folder is merged: renaming a stray file called Verrel into
  // place would leave a file where the folder has to be.
  if (!fs::is_directory(legacy, ec)) return;

  if (!occupied(dir)) {
    (void)fileutil::native::moveEntry(legacy, dir);
    return;
  }
  if (!fs::is_directory(dir, ec)) return;

  // The whole listing first: moving entries out while the folder is still
  // being read could make the listing skip some.
  std::vector<fs::path> names;
  fs::directory_iterator it(legacy, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    names.push_back(it->path().filename());
  }
  if (ec) return;
  for (const fs::path& name : names) {
    if (!occupied(dir / name)) (void)fileutil::native::moveEntry(legacy / name, dir / name);
  }
}

}  // namespace tavo::settings
