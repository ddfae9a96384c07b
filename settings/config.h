// The settings record and config.yaml: loading with the merge rule (a key
// present in the file replaces the default, a value of the wrong type keeps
// its default and is reported, text that is not YAML applies nothing),
// saving in the fixed five-line layout, and the list of applications in
// which nothing is corrected.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tavo::settings {

struct Config {
  // Guards excludedApps, the only field that changes after loading. enabled
  // and minWordLength are read without it.
  mutable std::shared_mutex mu;

  bool enabled = true;
  std::string primaryLanguage = "ru";  // kept in the file; nothing depends on it
  std::int64_t minWordLength = 2;      // 0 or less turns the length rule off
  std::vector<std::string> excludedApps{"idea"};

  // Set when config.yaml existed but could not be read or applied whole: the
  // next save first keeps the user's file as config.yaml.bak instead of
  // silently replacing it with the record. Cleared by that save.
  mutable std::atomic<bool> preserveFileOnSave{false};

  // True when the lower-cased identifier contains a non-empty lower-cased
  // entry. Entries are compared as stored, blanks included. Runs for every
  // word on the hook thread: the entries are lower-cased once, ahead of it
  // (see foldExcludedApps), not at each call.
  bool isAppExcluded(std::string_view appId) const;

  // Appends the identifier with the blanks around it removed; false when
  // nothing is left of it or an entry (trimmed) is already contained in it.
  // Does not save: the caller follows up with saveConfig.
  bool addExcludedApp(std::string_view appId);

  // Lower-cases the entries for isAppExcluded. Loading and addExcludedApp
  // call it; a list changed by other means is folded again by the first
  // lookup that finds it changed.
  void foldExcludedApps();

 private:
  void foldExcludedAppsLocked() const;

  // Guarded by mu: the folded entries and the list they were made from.
  mutable std::vector<std::string> foldedApps_;
  mutable std::vector<std::string> foldedFrom_;
};

std::unique_ptr<Config> defaultConfig();

// config.yaml in the configuration folder, see loadConfigFile. Always
// returns a usable record, also together with an error.
Result<std::unique_ptr<Config>> loadConfig();

// Writes the record to config.yaml in the configuration folder.
Error saveConfig(const Config& config);

// The defaults merged with the file. A missing file is created with the
// defaults (a failure to do so is ignored); a file that cannot be read gives
// the defaults without an error; a file with problems gives the record as
// far as it could be filled and the error, and is never rewritten here.
Result<std::unique_ptr<Config>> loadConfigFile(const std::filesystem::path& path);

// Creates the folder (0700) and replaces the file (0600) with the record.
Error saveConfigFile(const Config& config, const std::filesystem::path& path);

}  // namespace tavo::settings
