// The file of the user's custom dictionary, custom_dict.txt: its place in
// the configuration folder, its default content and its size limit. The
// tray opens it, the program's watcher reloads it, tavo-fix reads it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/error.h"

namespace tavo::detect {
inline namespace dictionary {

// custom_dict.txt in the configuration folder; the folder's error when it
// cannot be determined.
Result<std::filesystem::path> customDictPath();

// What a new custom_dict.txt holds: three comment lines.
extern const std::string_view kDefaultCustomDictText;

// Creates the folder (0700) and, unless the file exists, the file (0600)
// with the default content. An existing file only gets permission bits 0600
// (a link, and what it points at, are left alone); an existing folder keeps
// its permissions: it may be one the user shares on purpose.
Error ensureCustomDictFile(const std::filesystem::path& path);

// A larger file is not read: loading it would cost its size in memory
// several times over for a list no person types. The previous words stay.
inline constexpr std::int64_t kMaxCustomDictBytes = 16 * 1024 * 1024;

}  // namespace dictionary
}  // namespace tavo::detect
