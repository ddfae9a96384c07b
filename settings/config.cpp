#include "settings/config.h"

#include <fmt/format.h>

#include <mutex>
#include <system_error>

#include "base/config_dir.h"
#include "base/file_util.h"
#include "settings/config_yaml.h"
#include "unicode/utf8.h"

namespace tavo::settings {

namespace {

namespace fs = std::filesystem;

// The file a save has to replace: the target of a link rather than the
// link, so a config.yaml kept elsewhere and linked in stays linked.
fs::path saveTarget(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_symlink(path, ec)) return path;
  fs::path target = fs::weakly_canonical(path, ec);
  return ec ? path : target;
}

// Replacing the file through a rename would get past a write protection
// that an in-place write respects; honour it the same way.
Error checkWritable(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec || status.type() != fs::file_type::regular) return {};
  if ((status.permissions() & fs::perms::owner_write) == fs::perms::none) {
    return Error("open " + fileutil::pathToUtf8(path) + ": the file is read-only");
  }
  return {};
}

}  // namespace

namespace {

bool containsAny(std::string_view id, const std::vector<std::string>& folded) {
  for (const std::string& entry : folded) {
    if (!entry.empty() && id.find(entry) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

bool Config::isAppExcluded(std::string_view appId) const {
  if (appId.empty()) return false;
  const std::string id = utf8::toLower(appId);
  {
    std::shared_lock lock(mu);
    if (excludedApps.empty()) return false;
    // Comparing costs no allocation; folding would cost one per entry.
    if (foldedFrom_ == excludedApps) return containsAny(id, foldedApps_);
  }
  std::unique_lock lock(mu);
  if (foldedFrom_ != excludedApps) foldExcludedAppsLocked();
  return containsAny(id, foldedApps_);
}

void Config::foldExcludedApps() {
  std::unique_lock lock(mu);
  foldExcludedAppsLocked();
}

void Config::foldExcludedAppsLocked() const {
  foldedFrom_ = excludedApps;
  foldedApps_.clear();
  foldedApps_.reserve(excludedApps.size());
  for (const std::string& entry : excludedApps) foldedApps_.push_back(utf8::toLower(entry));
}

bool Config::addExcludedApp(std::string_view appId) {
  const std::string_view trimmed = utf8::trimSpace(appId);
  if (trimmed.empty()) return false;
  const std::string id = utf8::toLower(trimmed);

  std::unique_lock lock(mu);
  for (const std::string& entry : excludedApps) {
    const std::string_view trimmedEntry = utf8::trimSpace(entry);
    if (trimmedEntry.empty()) continue;
    if (id.find(utf8::toLower(trimmedEntry)) != std::string::npos) return false;
  }
  excludedApps.emplace_back(trimmed);
  foldExcludedAppsLocked();
  return true;
}

std::unique_ptr<Config> defaultConfig() {
  auto config = std::make_unique<Config>();
  config->foldExcludedApps();
  return config;
}

Result<std::unique_ptr<Config>> loadConfigFile(const fs::path& path) {
  Result<std::unique_ptr<Config>> result{defaultConfig(), {}};

  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (!ec && size > kMaxConfigBytes) {
    result.error = Error(fmt::format("{} is larger than {} bytes; using the defaults",
                                     fileutil::pathToUtf8(path), kMaxConfigBytes));
    result.value->preserveFileOnSave = true;
    return result;
  }

  Result<std::string> text = fileutil::readFile(path, kMaxConfigBytes);
  if (text.failed()) {
    // A first start writes the defaults for the user to edit; a file that
    // is there but cannot be read is left as it is.
    if (text.error.is(ErrorKind::notFound)) {
      (void)saveConfigFile(*result.value, path);
    } else {
      result.value->preserveFileOnSave = true;
    }
    return result;
  }
  result.error = applyConfigYaml(text.value, *result.value);
  if (result.error.failed()) result.value->preserveFileOnSave = true;
  result.value->foldExcludedApps();
  return result;
}

Error saveConfigFile(const Config& config, const fs::path& path) {
  if (Error err = fileutil::createDirs(path.parent_path()); err.failed()) return err;
  std::string text;
  {
    std::shared_lock lock(config.mu);
    text = configYamlLocked(config);
  }
  const fs::path target = saveTarget(path);
  if (Error err = checkWritable(target); err.failed()) return err;
  if (config.preserveFileOnSave.load()) {
    // The user's file had a problem when it was loaded; what it holds is
    // not in the record, so keep a copy before replacing it.
    std::error_code ec;
    fs::path backup = target;
    backup += ".bak";
    if (fs::exists(target, ec) &&
        !fs::copy_file(target, backup, fs::copy_options::overwrite_existing, ec)) {
      return Error(fmt::format("keep {}: {}", fileutil::pathToUtf8(backup), ec.message()));
    }
    config.preserveFileOnSave = false;
  }
  // Through a temporary file and a rename: a crash in the middle of the
  // write must not leave a cut-off file, which would still parse and
  // silently drop the exclusions after the cut.
  return fileutil::writeFileAtomic(target, text);
}

Result<std::unique_ptr<Config>> loadConfig() {
  return loadConfigFile(configPath());
}

Error saveConfig(const Config& config) {
  return saveConfigFile(config, configPath());
}

}  // namespace tavo::settings
