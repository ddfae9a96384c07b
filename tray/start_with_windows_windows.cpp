/*
 * Finds the path of the running executable and reads, writes or deletes the current user's Run
 * value for it. Paths are UTF-8 for callers and UTF-16 at the Windows calls. The value's format
 * and its comparison come from runEntryValue and runEntryStarts, which must agree for a written
 * entry to be recognised.
 */
#include "tray/start_with_windows_windows.h"

#include <vector>

#include "base/handles_windows.h"
#include "base/wide_text_windows.h"
#include "tray/tray.h"

namespace tavo::tray {

std::string ownExePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    // A complete path is shorter than the buffer, because length leaves out the ending null; an
    // equal length means it was cut. Doubling from 260 units ends at 33280.
    if (length < buffer.size()) return fromWide(std::wstring_view(buffer.data(), length));
    // Cut: the path is longer than MAX_PATH.
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

bool startsWithWindows(const std::string& exePath) {
  DWORD bytes = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, kRunValueName, RRF_RT_REG_SZ, nullptr, nullptr,
                   &bytes) != ERROR_SUCCESS) {
    return false;
  }
  // The first call gave only the size in bytes: 60 bytes make 31 units here, one to spare. If the
  // value outgrows this before the second call, that call fails and the answer is false.
  std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, kRunValueName, RRF_RT_REG_SZ, nullptr, value.data(),
                   &bytes) != ERROR_SUCCESS) {
    return false;
  }
  // Drops the ending null and the spare unit, which would spoil the comparison.
  value.resize(wcsnlen(value.c_str(), value.size()));
  return runEntryStarts(fromWide(value), exePath);
}

Error setStartWithWindows(bool on, const std::string& exePath) {
  HKEY opened = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0,
                                   KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &opened, nullptr);
  if (status != ERROR_SUCCESS) {
    return Error("open the Run key: " + systemErrorText(static_cast<DWORD>(status)));
  }
  const OwnedKey key(opened);
  if (on) {
    if (exePath.empty()) return Error("the program's own path is unknown");
    const std::wstring value = toWide(runEntryValue(exePath));
    // The size is in bytes and includes the ending null: 20 units are stored as 42 bytes.
    status = RegSetValueExW(key.get(), kRunValueName, 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  } else {
    status = RegDeleteValueW(key.get(), kRunValueName);
    // An entry that is already absent counts as removed.
    if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
  }
  if (status != ERROR_SUCCESS) {
    return Error(std::string(on ? "write" : "remove") +
                 " the Run entry: " + systemErrorText(static_cast<DWORD>(status)));
  }
  return {};
}

}  // namespace tavo::tray
