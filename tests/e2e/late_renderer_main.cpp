// A program for the end-to-end tests that owns the clipboard with Unicode
// text it promises to render later and, when a reader asks for it, does not
// answer until told to: the kind of clipboard owner that can hold up any
// program reading the clipboard.
//
//   tavo_e2e_late_renderer.exe READY_FILE STOP_FILE
//
// It writes READY_FILE once the promise is on the clipboard and
// "READY_FILE.asked" when a reader first asked for the text; it answers (with
// nothing) and ends once STOP_FILE exists.

#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

constexpr wchar_t kWindowClass[] = L"TavoE2ELateRenderer";
constexpr DWORD kStopPollMs = 50;

std::wstring readyPath;
std::wstring stopPath;

bool fileExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void touch(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_RENDERFORMAT) {
    touch(readyPath + L".asked");
    // The reader waits in its GetClipboardData for as long as this takes.
    while (!fileExists(stopPath)) Sleep(kStopPollMs);
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int /*show*/) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 3) return 2;
  readyPath = argv[1];
  stopPath = argv[2];
  LocalFree(argv);

  WNDCLASSW wc{};
  wc.lpfnWndProc = windowProc;
  wc.hInstance = instance;
  wc.lpszClassName = kWindowClass;
  if (RegisterClassW(&wc) == 0) return 1;
  const HWND window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      instance, nullptr);
  if (window == nullptr || !OpenClipboard(window)) return 1;
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, nullptr);
  CloseClipboard();
  touch(readyPath);

  // Also ends without a reader once told to.
  SetTimer(window, 1, kStopPollMs, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER && fileExists(stopPath)) break;
    DispatchMessageW(&msg);
  }
  return 0;
}
