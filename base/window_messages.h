// Values of winuser.h that the portable part of the Windows integration
// decides on (hook messages and flags, the tray icon's callback), so that
// logic builds and is tested without windows.h. One copy for every user.
#pragma once

#include <cstdint>

namespace tavo {

// A window as the portable code passes it around: an HWND's value.
using WindowHandle = std::uintptr_t;

namespace winmsg {
inline constexpr std::uint32_t kKeyDown = 0x100;
inline constexpr std::uint32_t kKeyUp = 0x101;
inline constexpr std::uint32_t kSysKeyDown = 0x104;
inline constexpr std::uint32_t kSysKeyUp = 0x105;
inline constexpr std::uint32_t kMouseMove = 0x200;
inline constexpr std::uint32_t kLeftButtonDown = 0x201;
inline constexpr std::uint32_t kLeftButtonUp = 0x202;
inline constexpr std::uint32_t kRightButtonDown = 0x204;
inline constexpr std::uint32_t kRightButtonUp = 0x205;
inline constexpr std::uint32_t kMiddleButtonDown = 0x207;
inline constexpr std::uint32_t kMiddleButtonUp = 0x208;
inline constexpr std::uint32_t kMouseWheel = 0x20A;
inline constexpr std::uint32_t kXbuttonDown = 0x20B;
inline constexpr std::uint32_t kXbuttonUp = 0x20C;
inline constexpr std::uint32_t kMouseHorizontalWheel = 0x20E;
}  // namespace winmsg

}  // namespace tavo
