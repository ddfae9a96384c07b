// The program's first start for this user, remembered in the configuration
// folder: the start notification appears then, not at every log-on.
#pragma once

#include <filesystem>
#include <string_view>

namespace tavo::app {

inline constexpr std::string_view kFirstStartMarker = "first_start_done";

// True when the folder holds no marker yet; it is written then (with the
// folder). A marker that cannot be written is logged, and the next start
// counts as the first again.
bool claimFirstStart(const std::filesystem::path& configDir);

}  // namespace tavo::app
