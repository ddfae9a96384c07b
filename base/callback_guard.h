// The one guard around code that a system or another thread calls into:
// hook procedures, window procedures, event callbacks and thread bodies.
// Nothing thrown may cross back into such a caller, so a failure is logged
// as "PANIC in <place>: <text>" and a fallback answers instead.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace tavo {

// Writes "PANIC in <place>: <what>", followed, when stackTrace is given,
// by a line break and its text. Never throws: when even that fails there
// is nothing left to report with.
void logPanic(std::string_view place, std::string_view what,
              std::string (*stackTrace)() = nullptr) noexcept;

// Runs body and answers its value; a failure escaping it is logged with
// logPanic and the fallback's value is answered instead.
template <class Body, class Fallback>
auto guardCallback(std::string_view place, std::string (*stackTrace)(), Body&& body,
                   Fallback&& fallback) noexcept -> decltype(fallback()) {
  try {
    return std::forward<Body>(body)();
  } catch (const std::exception& e) {
    logPanic(place, e.what(), stackTrace);
  } catch (...) {
    logPanic(place, "unknown exception", stackTrace);
  }
  return std::forward<Fallback>(fallback)();
}

// The same for a body that answers nothing.
template <class Body>
void guardCallback(std::string_view place, Body&& body) noexcept {
  guardCallback(place, nullptr, std::forward<Body>(body), [] {});
}

}  // namespace tavo
