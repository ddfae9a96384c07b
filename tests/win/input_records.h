// INPUT records as the input synthesis builds them, for the tests that
// compare whole batches.
#pragma once

#include <cstdint>

#include "win/hook.h"
#include "win/input.h"

namespace tavo::win::test_input {

inline constexpr std::uint32_t kScan = input::kKeyScanCode;
inline constexpr std::uint32_t kUp = input::kKeyUp;
inline constexpr std::uint32_t kExt = input::kKeyExtended;
inline constexpr std::uint32_t kUni = input::kKeyUnicode;

// MapVirtualKeyW(MAPVK_VK_TO_VSC_EX) of a US keyboard for the keys the
// tests use.
inline std::uint32_t usScanCode(std::uint32_t vk) {
  switch (vk) {
    case 0x08:
      return 0x0E;
    case 0x0D:
      return 0x1C;
    case 0x14:
      return 0x3A;
    case 0x25:
      return 0xE04B;
    case 0x2E:
      return 0xE053;
    case 0x41:
      return 0x1E;
    case 0x43:
      return 0x2E;
    case 0xA0:
      return 0x2A;
    case 0xA1:
      return 0x36;
    case 0xA2:
      return 0x1D;
    case 0xA3:
      return 0xE01D;
    case 0xA4:
      return 0x38;
    case 0xA5:
      return 0xE038;
    case 0x5B:
      return 0xE05B;
    case 0x5C:
      return 0xE05C;
    default:
      return 0;
  }
}

// A key record carrying the program's own-input marker.
inline InputRecord key(std::uint16_t vk, std::uint16_t scan, std::uint32_t flags) {
  InputRecord r;
  r.vk = vk;
  r.scan = scan;
  r.flags = flags;
  r.extraInfo = kOwnInputMarker;
  return r;
}

// One UTF-16 unit typed as a Unicode key event.
inline InputRecord unit(char16_t u, bool up) {
  return key(0, u, kUni | (up ? kUp : 0));
}

}  // namespace tavo::win::test_input
