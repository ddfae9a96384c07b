// Simple Unicode lower-case mapping into caller-owned buffers, for the hot
// lookups of the dictionaries and the detector. Bytes that are not part of a
// valid UTF-8 sequence become U+FFFD, as in every other text operation.
#pragma once

#include <string>
#include <string_view>

namespace tavo::detect {
inline namespace text {

void appendLowerSimple(std::string& out, std::string_view text);

inline void assignLowerSimple(std::string& out, std::string_view text) {
  out.clear();
  appendLowerSimple(out, text);
}

inline std::string lowerSimple(std::string_view text) {
  std::string out;
  appendLowerSimple(out, text);
  return out;
}

}  // namespace text
}  // namespace tavo::detect
