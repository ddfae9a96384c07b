// Owning handles of the system's objects. Each closes its object the one
// right way when it goes, so that no path forgets to, or does it twice;
// code elsewhere holds these instead of calling CloseHandle, RegCloseKey,
// DestroyIcon and the like itself. A null handle owns nothing.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace tavo {

namespace handles_detail {

struct CloseKernelObject {
  void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};
struct CloseRegistryKey {
  void operator()(HKEY key) const noexcept { RegCloseKey(key); }
};
struct DestroyIconHandle {
  void operator()(HICON icon) const noexcept { DestroyIcon(icon); }
};
struct DestroyMenuHandle {
  void operator()(HMENU menu) const noexcept { DestroyMenu(menu); }
};
struct DestroyWindowHandle {
  void operator()(HWND window) const noexcept { DestroyWindow(window); }
};
struct FreeGlobalMemory {
  void operator()(HGLOBAL block) const noexcept { GlobalFree(block); }
};
struct FreeLocalMemory {
  void operator()(void* block) const noexcept { LocalFree(block); }
};
struct UnhookWinEventHandle {
  void operator()(HWINEVENTHOOK hook) const noexcept { UnhookWinEvent(hook); }
};

}  // namespace handles_detail

// A kernel object: a process, a thread, a mutex, a file (a file opened
// with CreateFileW is checked for INVALID_HANDLE_VALUE before it is held).
using OwnedHandle = std::unique_ptr<void, handles_detail::CloseKernelObject>;
using OwnedKey = std::unique_ptr<std::remove_pointer_t<HKEY>, handles_detail::CloseRegistryKey>;
using OwnedIcon = std::unique_ptr<std::remove_pointer_t<HICON>, handles_detail::DestroyIconHandle>;
using OwnedMenu = std::unique_ptr<std::remove_pointer_t<HMENU>, handles_detail::DestroyMenuHandle>;
// A window this program created and destroys, on the thread that made it.
using OwnedWindow =
    std::unique_ptr<std::remove_pointer_t<HWND>, handles_detail::DestroyWindowHandle>;
// A movable memory block from GlobalAlloc, until the system takes it over
// (release() then).
using OwnedGlobal = std::unique_ptr<void, handles_detail::FreeGlobalMemory>;
// A block the system allocated with LocalAlloc for the caller.
template <class T>
using OwnedLocal = std::unique_ptr<T, handles_detail::FreeLocalMemory>;
using OwnedWinEventHook =
    std::unique_ptr<std::remove_pointer_t<HWINEVENTHOOK>, handles_detail::UnhookWinEventHandle>;

}  // namespace tavo
