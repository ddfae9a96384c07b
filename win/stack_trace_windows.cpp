/*
 * Walks up to 32 return addresses of the calling thread and writes one line for each, resolved to
 * a module where possible.
 */
#include "win/stack_trace_windows.h"

#include <windows.h>

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "base/wide_text_windows.h"

namespace tavo::win {

std::string stackTraceText() {
  std::array<void*, 32> frames{};
  // The 1 skips this function's own frame.
  const USHORT count =
      RtlCaptureStackBackTrace(1, static_cast<DWORD>(frames.size()), frames.data(), nullptr);
  std::string trace;
  for (USHORT i = 0; i < count; ++i) {
    HMODULE module = nullptr;
    std::array<wchar_t, MAX_PATH> path{};
    std::string name = "?";
    // The reference count stays unchanged, so there is no module handle to free.
    if (GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(frames[i]), &module) &&
        GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size())) > 0) {
      // Without a separator, npos + 1 wraps to 0 and the whole path is kept.
      const std::wstring_view full(path.data());
      name = fromWide(full.substr(full.find_last_of(L"\\/") + 1));
    }
    const auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
    const auto offset = address - reinterpret_cast<std::uintptr_t>(module);
    // An address outside a known module is printed whole, after "?".
    trace += fmt::format("  {}+0x{:x}\n", name, module != nullptr ? offset : address);
  }
  return trace;
}

}  // namespace tavo::win
