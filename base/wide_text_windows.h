// UTF-8 and the system's UTF-16 texts, and the system's own words for an
// error code: the one conversion every Windows call site uses, so that the
// rest of the program handles UTF-8 only.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tavo {

std::wstring toWide(std::string_view utf8);
std::string fromWide(std::wstring_view wide);

// The system's message for the code, without its trailing line break and
// full stop; "error N" when the system has none.
std::string systemErrorText(DWORD code);

}  // namespace tavo
