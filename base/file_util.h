// Small file-system helpers shared by the settings, the log, the exception
// store and the custom dictionary. Paths cross this boundary as
// std::filesystem::path; texts are UTF-8 (converted to UTF-16 only for the
// Windows calls). None of these throws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tavo::fileutil {

std::filesystem::path pathFromUtf8(std::string_view utf8);
std::string pathToUtf8(const std::filesystem::path& path);

// The environment variable as UTF-8; nullopt when it is not set.
std::optional<std::string> getEnv(std::string_view name);

// Creates the folder and missing parents with permission bits 0700 (where
// the platform has them).
Error createDirs(const std::filesystem::path& dir);

// The whole file; an error of kind notFound when it does not exist.
Result<std::string> readFile(const std::filesystem::path& path);
// The same, refusing a file of more than maxBytes with an error, so input
// from outside never costs more memory than the caller allows.
Result<std::string> readFile(const std::filesystem::path& path, std::uint64_t maxBytes);

// Writes the bytes in place (created or truncated, permission bits 0600).
Error writeFile(const std::filesystem::path& path, std::string_view bytes);

// Writes path + ".tmp" (created new, 0600, never through a link), flushes
// it to disk, then renames it over path, so the file is always either the
// old or the new content. On Windows a rename refused while another program
// holds the file is tried again a few times within about 1.5 s.
Error writeFileAtomic(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tavo::fileutil
