#include "app/console_windows.h"

#include <windows.h>

#include <mutex>
#include <string>

#include "base/wide_text_windows.h"

namespace tavo::app {

namespace {

bool isUsable(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// Writes the UTF-8 text to the handle: through WriteConsoleW when it is a
// console, else as bytes. False when the handle takes nothing.
bool writeToHandle(HANDLE handle, std::string_view text) {
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    const std::wstring wide = toWide(text);
    const wchar_t* next = wide.data();
    std::size_t left = wide.size();
    while (left > 0) {
      DWORD written = 0;
      const auto chunk = static_cast<DWORD>(left < 16384 ? left : 16384);
      if (!WriteConsoleW(handle, next, chunk, &written, nullptr) || written == 0) return false;
      next += written;
      left -= written;
    }
    return true;
  }
  const char* next = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(left < (1U << 20) ? left : (1U << 20));
    if (!WriteFile(handle, next, chunk, &written, nullptr) || written == 0) return false;
    next += written;
    left -= written;
  }
  return true;
}

// The parent's console, attached and opened once for both streams; null
// when there is none.
HANDLE parentConsole() {
  static const HANDLE kConsole = [] {
    // Fails with ERROR_ACCESS_DENIED when this process has a console
    // already, which CONOUT$ then reaches all the same.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED) {
      return static_cast<HANDLE>(nullptr);
    }
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    return console == INVALID_HANDLE_VALUE ? static_cast<HANDLE>(nullptr) : console;
  }();
  return kConsole;
}

// Where one standard stream goes, decided at its first write.
class ConsoleStream {
 public:
  explicit ConsoleStream(DWORD id) : id_(id) {}

  void write(std::string_view text) {
    std::call_once(resolved_, [this] {
      handle_ = GetStdHandle(id_);
      if (!isUsable(handle_)) handle_ = parentConsole();
    });
    if (handle_ != nullptr) (void)writeToHandle(handle_, text);
  }

 private:
  const DWORD id_;
  std::once_flag resolved_;
  HANDLE handle_ = nullptr;
};

}  // namespace

Streams consoleStreams() {
  static ConsoleStream out(STD_OUTPUT_HANDLE);
  static ConsoleStream err(STD_ERROR_HANDLE);
  return {[](std::string_view text) { out.write(text); },
          [](std::string_view text) { err.write(text); }};
}

}  // namespace tavo::app
