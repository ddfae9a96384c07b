// A console program that starts tavo.exe as cmd.exe starts a window
// program: the child gets no standard handles and must find its parent's
// console by itself. Each case starts tavo.exe with its arguments, waits
// for it and checks what reached the console's screen or the pipe.
//
//   tavo_console_parent PATH-TO-TAVO.EXE
//
// Run under Wine by the Windows build's tests: Wine's console host keeps a
// screen buffer that ReadConsoleOutputCharacterW reads back.
// Status 0 when every case passes; the failures are printed.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

int failures = 0;

void fail(const std::wstring& what, const std::wstring& seen) {
  ++failures;
  std::fwprintf(stderr, L"FAILED: %ls\n--- seen ---\n%ls\n------------\n", what.c_str(),
                seen.c_str());
}

// Everything on the console's screen, rows joined by line feeds, trailing
// blanks of each row dropped.
std::wstring screenText() {
  const HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  std::wstring text;
  if (console == INVALID_HANDLE_VALUE) return L"(no CONOUT$)";
  if (GetConsoleScreenBufferInfo(console, &info)) {
    const SHORT width = info.dwSize.X;
    std::vector<wchar_t> row(static_cast<std::size_t>(width));
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
      DWORD read = 0;
      ReadConsoleOutputCharacterW(console, row.data(), static_cast<DWORD>(width), COORD{0, y},
                                  &read);
      std::wstring line(row.data(), read);
      line.erase(line.find_last_not_of(L' ') + 1);
      text += line + L"\n";
    }
  }
  CloseHandle(console);
  return text;
}

void clearScreen() {
  const HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(console, &info)) {
    DWORD written = 0;
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    FillConsoleOutputCharacterW(console, L' ', cells, COORD{0, 0}, &written);
    SetConsoleCursorPosition(console, COORD{0, 0});
  }
  CloseHandle(console);
}

// Starts tavo.exe with the arguments and the given standard handles (null:
// none, as a window program started from a prompt has), waits for it and
// answers its exit status.
DWORD runTavo(const std::wstring& tavo, const std::wstring& arguments, HANDLE output) {
  std::wstring commandLine = L"\"" + tavo + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, output != nullptr, 0, nullptr,
                      nullptr, &startup, &process)) {
    fail(L"CreateProcessW " + commandLine, std::to_wstring(GetLastError()));
    return 999;
  }
  if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 99);
    fail(L"tavo.exe did not end: " + arguments, L"");
  }
  DWORD status = 999;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status;
}

void expectContains(const std::wstring& what, const std::wstring& text, const std::wstring& part) {
  if (text.find(part) == std::wstring::npos) fail(what + L": expected \"" + part + L"\"", text);
}

// A configuration folder of this run with one learned exception, for
// -list-exceptions to print.
std::wstring prepareConfigFolder() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder =
      std::wstring(temp) + L"tavo-console-" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::string json =
      "{\"version\": 1, \"entries\": [{\"app\": \"notepad\", \"word\": "
      "\"\xD1\x80\xD1\x83\xD0\xB4\xD0\xB4\xD1\x89\", \"added\": \"2025-03-14T09:26:53Z\", "
      "\"hit_count\": 3}]}";
  const std::wstring file = folder + L"\\exceptions.json";
  const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(handle, json.data(), static_cast<DWORD>(json.size()), &written, nullptr);
  CloseHandle(handle);
  SetEnvironmentVariableW(L"TAVO_CONFIG_DIR", folder.c_str());
  return folder;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fwprintf(stderr, L"usage: tavo_console_parent PATH-TO-TAVO.EXE\n");
    return 2;
  }
  std::wstring tavo = argv[1];
  // The build hands over the host's path; Wine serves the host's root as Z:.
  if (tavo.starts_with(L"/")) tavo = L"Z:" + tavo;
  prepareConfigFolder();

  // A console of this process's own, whose screen can be read back.
  FreeConsole();
  if (!AllocConsole()) {
    std::fwprintf(stderr, L"AllocConsole failed: %lu\n", GetLastError());
    return 1;
  }

  // 1. The usage, into the parent's console.
  clearScreen();
  if (runTavo(tavo, L"-h", nullptr) != 0) fail(L"-h: exit status", L"");
  expectContains(L"-h on the console", screenText(), L"Usage of tavo:");
  expectContains(L"-h on the console", screenText(), L"-list-exceptions");

  // 2. A Cyrillic word of the listing arrives as the word, whatever the
  // console's code page.
  clearScreen();
  if (runTavo(tavo, L"-list-exceptions", nullptr) != 0) fail(L"-list-exceptions: status", L"");
  expectContains(L"-list-exceptions on the console", screenText(), L"notepad");
  expectContains(L"-list-exceptions on the console", screenText(),
                 L"\u0440\u0443\u0434\u0434\u0449");
  // The padded line is wider than the console, so its end wraps.
  expectContains(L"-list-exceptions on the console", screenText(), L"3 hits");
  expectContains(L"-list-exceptions on the console", screenText(), L"added=2025-03-14");

  // 3. Output redirected by the caller goes to the pipe, not the console.
  clearScreen();
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 16);
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  const DWORD piped = runTavo(tavo, L"-list-exceptions", writeEnd);
  CloseHandle(writeEnd);
  std::string bytes;
  char chunk[4096];
  DWORD read = 0;
  while (ReadFile(readEnd, chunk, sizeof(chunk), &read, nullptr) && read > 0) {
    bytes.append(chunk, read);
  }
  CloseHandle(readEnd);
  if (piped != 0) fail(L"piped -list-exceptions: status", L"");
  const std::wstring pipedText(bytes.begin(), bytes.end());
  if (bytes.find("\xD1\x80\xD1\x83\xD0\xB4\xD0\xB4\xD1\x89") == std::string::npos) {
    fail(L"piped -list-exceptions: UTF-8 text in the pipe", pipedText);
  }
  if (screenText().find(L"notepad") != std::wstring::npos) {
    fail(L"piped -list-exceptions: nothing on the console", screenText());
  }

  // 4. Beside a running Tavo (this process holds its single-instance
  // object) a command runs, and one that changed the file says that the
  // running program keeps its own copy.
  const HANDLE running = CreateMutexW(nullptr, FALSE, L"Local\\TavoSingleInstance");
  clearScreen();
  if (runTavo(tavo, L"-forget-app notepad", nullptr) != 0) fail(L"-forget-app: status", L"");
  expectContains(L"-forget-app beside Tavo", screenText(), L"forgot 1 entries for app");
  expectContains(L"-forget-app beside Tavo", screenText(), L"keeps its own copy");
  CloseHandle(running);

  // 5. Without a console to attach to, the command still ends normally.
  FreeConsole();
  if (runTavo(tavo, L"-h", nullptr) != 0) fail(L"-h without a console: exit status", L"");

  if (failures == 0) std::fwprintf(stderr, L"console output: all cases passed\n");
  return failures == 0 ? 0 : 1;
}
