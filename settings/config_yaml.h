// The text form of the settings record: reading YAML into a record by the
// merge rule, and writing the record in its fixed layout.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"
#include "settings/config.h"

namespace tavo::settings {

// Larger settings text is refused whole: no real settings file comes near
// it, and the parser's memory grows many times faster than the text.
inline constexpr std::size_t kMaxConfigBytes = 1024 * 1024;

// Applies the keys found in the text to the record, which is not shared
// yet (no lock is taken). Text that is not YAML, or not a mapping, applies
// nothing; a value of the wrong type leaves its field alone while the other
// keys apply. All problems come back as one error.
Error applyConfigYaml(std::string_view text, Config& config);

// The file text: the four keys in their fixed order, one per line, list
// items indented by four blanks. The caller holds config.mu for reading.
std::string configYamlLocked(const Config& config);

// A text as a YAML scalar that reads back as exactly that text: plain when
// it is unmistakably a word, else double-quoted with escapes.
std::string yamlScalar(std::string_view text);

}  // namespace tavo::settings
