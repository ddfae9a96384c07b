/*
 * Copies text between wstring and u16string and leaves the conversion itself to the utf8
 * functions; system messages take the same way.
 */
#include "base/wide_text_windows.h"

#include "base/handles_windows.h"
#include "unicode/utf8.h"

namespace tavo {

std::wstring toWide(std::string_view utf8) {
  const std::u16string units = utf8::toUtf16(utf8);
  // wchar_t is 16 bits on Windows, so units copy one for one.
  return std::wstring(units.begin(), units.end());
}

std::string fromWide(std::wstring_view wide) {
  const std::u16string units(wide.begin(), wide.end());
  return utf8::fromUtf16(units);
}

std::string systemErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  // IGNORE_INSERTS leaves placeholders such as %1 in the message, since no arguments are passed to
  // fill them.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  const OwnedLocal<wchar_t> owned(buffer);
  if (length > 0 && buffer != nullptr) text = fromWide(std::wstring_view(buffer, length));
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  if (text.empty()) text = "error " + std::to_string(code);
  return text;
}

}  // namespace tavo
