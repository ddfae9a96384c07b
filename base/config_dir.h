// The per-user configuration folder that holds config.yaml, exceptions.json,
// custom_dict.txt and tavo.log, and the one-time merge of the legacy
// "Verrel" folder into it.
#pragma once

#include <filesystem>

#include "base/error.h"

namespace tavo::settings {

// TAVO_CONFIG_DIR, else VERREL_CONFIG_DIR (both returned unchanged), else
// <APPDATA or home/AppData/Roaming>/Tavo after merging <same base>/Verrel
// into it. The home folder is USERPROFILE on Windows and HOME elsewhere.
// Creates nothing itself; fails only when the home folder is unknown.
Result<std::filesystem::path> defaultConfigDir();

// config.yaml in that folder; Library/Application Support/Tavo/config.yaml
// relative to the current folder when the folder cannot be resolved.
std::filesystem::path configPath();

// Moves the legacy folder, or the entries of it that the folder lacks, into
// the folder. Every failure is ignored.
void migrateConfigDir(const std::filesystem::path& legacy, const std::filesystem::path& dir);

}  // namespace tavo::settings
