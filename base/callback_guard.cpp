#include "base/callback_guard.h"

#include <fmt/format.h>

#include "base/logging.h"

namespace tavo {

void logPanic(std::string_view place, std::string_view what, std::string (*stackTrace)()) noexcept {
  try {
    std::string line = fmt::format("PANIC in {}: {}", place, what);
    if (stackTrace != nullptr) line.append("\n").append(stackTrace());
    logging::writeLine(line);
  } catch (...) {
    // Nothing is left to report with; the caller still gets its answer.
  }
}

}  // namespace tavo
