// The per-user Run entry that starts tavo.exe with Windows: read, written
// and removed for the running program's own path, which works the same for
// an installed and a portable copy.
#pragma once

#include <windows.h>

#include <string>

#include "base/error.h"

namespace tavo::tray {

inline constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kRunValueName[] = L"Tavo";

// The full path of the running program as UTF-8; empty when unknown.
std::string ownExePath();

// Whether HKCU's Run entry starts the program at exePath.
bool startsWithWindows(const std::string& exePath);

// Writes the entry for exePath, or removes it.
Error setStartWithWindows(bool on, const std::string& exePath);

}  // namespace tavo::tray
