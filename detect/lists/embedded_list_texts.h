// The text of the word lists built into the program ("dicts/ru_freq.txt"),
// for the tests and benchmarks that read the words themselves. Only they
// link it (tavo_detect_list_texts): the programs read the compiled images
// of embedded_files.h and carry no text. The bytes live as long as the
// process.
#pragma once

#include <optional>
#include <string_view>

namespace tavo::detect {
inline namespace lists {

std::optional<std::string_view> embeddedListText(std::string_view name);

}  // namespace lists
}  // namespace tavo::detect
