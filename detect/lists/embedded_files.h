// Read-only files carried inside the executable, found by their name inside
// the program ("dicts/ru_freq.bin", "model/ru_trigrams.bin"): the compiled
// word lists and the character models. The bytes live as long as the
// process.
#pragma once

#include <optional>
#include <string_view>

namespace tavo::detect {
inline namespace lists {

std::optional<std::string_view> embeddedFile(std::string_view name);

}  // namespace lists
}  // namespace tavo::detect
