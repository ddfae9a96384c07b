// Entry point of tavo.exe. The program is built for the GUI subsystem so that
// Windows starts it without a console window; its arguments then arrive only
// as one UTF-16 command line, which is split and converted to UTF-8 here so
// that everything after this point sees ordinary UTF-8 arguments.

// windows.h first: shellapi.h relies on its definitions.
#include <windows.h>

#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "app/console_windows.h"
#include "app/platform_windows.h"
#include "app/program.h"
#include "base/handles_windows.h"
#include "base/wide_text_windows.h"

namespace {

// The command line split by the shell's rules, program name first, as UTF-8.
// Empty only if Windows cannot split it (out of memory).
std::vector<std::string> utf8Arguments() {
  int count = 0;
  const tavo::OwnedLocal<LPWSTR> argv(CommandLineToArgvW(GetCommandLineW(), &count));
  std::vector<std::string> arguments;
  if (!argv) return arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    arguments.push_back(tavo::fromWide(argv.get()[i]));
  }
  return arguments;
}

}  // namespace

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*ansiCommandLine*/,
                   int /*showCommand*/) {
  const std::vector<std::string> arguments = utf8Arguments();
  // Lives until the process ends: the tray and the hooks call into it.
  static tavo::app::WindowsPlatform windows;
  return tavo::app::runProgram(arguments, windows.platform(), tavo::app::consoleStreams());
}
