#include "win/selection.h"

#include <array>

namespace tavo::win {

bool isConsoleWindowClass(std::string_view className) {
  static constexpr std::array<std::string_view, 7> kClasses = {
      "ConsoleWindowClass",             // conhost
      "CASCADIA_HOSTING_WINDOW_CLASS",  // Windows Terminal
      "mintty",                         // Git Bash, Cygwin, MSYS2
      "PuTTY",                          // PuTTY
      "KiTTY",                          // its fork
      "VirtualConsoleClass",            // ConEmu, Cmder
      "org.wezfurlong.wezterm",         // WezTerm
  };
  for (std::string_view known : kClasses) {
    if (className == known) return true;
  }
  return false;
}

}  // namespace tavo::win
