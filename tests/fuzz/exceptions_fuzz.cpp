// Arbitrary bytes as exceptions.json: reading them must never crash, hang or
// leak, and whatever loads must be written so that it reads back
// identically, or the next start would lose what the user learned.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "learn/exceptions_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = tavo::parseExceptionsFile(text);
  if (parsed.failed()) return 0;

  tavo::ExceptionsFile file;
  file.entries = std::move(parsed.value);
  const auto reread = tavo::parseExceptionsFile(tavo::renderExceptionsFile(file));
  if (reread.failed() || reread.value != file.entries) std::abort();
  return 0;
}
