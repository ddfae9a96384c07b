// A minimal text editor for the end-to-end tests: one top-level window with a
// multi-line EDIT control that keeps the keyboard focus, and below it a
// password field (an EDIT control with ES_PASSWORD). Every change of the
// text is written, as UTF-8, to the file named on the command line (the
// password field's to "<output>.secret"), so a test driver outside Wine can
// read what the user's keystrokes (and tavo.exe's corrections) produced.
//
// The driver also gives the editor commands, because only a program inside
// the Wine desktop can reach its windows and clipboard: it renames a file
// "<output>.cmd" into place holding "<id>\n<command>", the editor polls for
// it, runs the command and answers in "<output>.ack" with "<id>\n<ok|error>\n
// <payload>". Commands:
//   clear                      empty both fields (and write the empty files)
//   settext <text>             replace the text, caret at its end
//   selectall                  select the whole text
//   focus                      bring the editor to the front, focus the text
//   centre <text|secret>       payload: "x y", the field's centre on the desktop
//   clipset <text>             put <text> on the clipboard as Unicode text
//   clipget                    payload: the clipboard's Unicode text
//   post <class> <msg> <w> <l> PostMessageW to the window of that class
//   exists <class>             payload: 1 if a window of that class exists
//   foreground                 payload: the class of the foreground window
//   sync                       read the events the X server has sent this
//                              thread so far (a new key map among them)
//   menu                       payload: 1 once a popup menu is open and its
//                              thread tracks it (keys reach the menu now)
//   charpos <index>            payload: "x y", a point inside that character
//                              of the text on the desktop
//   slowerase <ms>             each injected Backspace press waits ms in a
//                              low-level keyboard hook before it goes on, so a
//                              correction's erase takes a known long time; 0
//                              ends it. Payload: the presses slowed so far
//   slowcopy <ms>              a copy (WM_COPY) of the text first announces
//                              itself in "<output>.copying", then waits up to
//                              ms for a physical release of both Ctrl and
//                              Shift; 0 ends it. Payload: the copies during
//                              which that release arrived
//   complete <word>            complete inline as an address bar does: a
//                              character typed that leaves the last word a
//                              prefix of <word> adds its rest after the caret,
//                              selected; no argument ends it
//   quit [status]              close the editor, ending with that status
// Both files are replaced through a temporary file and a rename, so a reader
// never sees half a file.

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr wchar_t kWindowClass[] = L"TavoE2EEditor";
constexpr wchar_t kWindowTitle[] = L"Tavo E2E Editor";
constexpr int kEditId = 100;
constexpr int kSecretId = 101;
constexpr int kSecretHeight = 28;
constexpr UINT_PTR kCommandTimer = 1;
constexpr UINT kCommandPollMs = 25;

struct EditorState {
  HWND window = nullptr;
  HWND edit = nullptr;
  HWND secret = nullptr;
  std::wstring outputPath;
  int exitStatus = 0;
  // The slow modes and their low-level keyboard hook.
  HHOOK keyHook = nullptr;
  DWORD slowEraseMs = 0;
  DWORD slowCopyMs = 0;
  int erasesSlowed = 0;
  int releasesDuringCopy = 0;
  bool copying = false;
  bool ctrlReleased = false;
  bool shiftReleased = false;
  WNDPROC editProc = nullptr;
  // The word the text completes to inline; empty: no completion.
  std::wstring completion;
};

EditorState state;

std::string toUtf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size,
                      nullptr, nullptr);
  return result;
}

std::wstring fromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
  return result;
}

// Writes the whole file next to its final name and renames it into place.
bool replaceFile(const std::wstring& path, std::string_view content) {
  const std::wstring temporary = path + L".tmp";
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok =
      content.empty() ||
      WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(file);
  if (!ok || written != content.size()) return false;
  return MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool readFile(const std::wstring& path, std::string& content) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  content.clear();
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
    content.append(buffer, got);
  CloseHandle(file);
  return true;
}

std::wstring editText(HWND control) {
  const int length = GetWindowTextLengthW(control);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(control, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return text;
}

// Every change and command also goes to standard error with the time and
// the selection, so a failed scenario can show how the text came to be.
void trace(const std::string& what) {
  DWORD start = 0;
  DWORD end = 0;
  SendMessageW(state.edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
               reinterpret_cast<LPARAM>(&end));
  std::fprintf(stderr, "%lu sel %lu-%lu %s\n", static_cast<unsigned long>(GetTickCount()),
               static_cast<unsigned long>(start), static_cast<unsigned long>(end), what.c_str());
  std::fflush(stderr);
}

void publishText() {
  const std::string text = toUtf8(editText(state.edit));
  replaceFile(state.outputPath, text);
  trace("text '" + text + "'");
}

void publishSecret() {
  const std::string text = toUtf8(editText(state.secret));
  replaceFile(state.outputPath + L".secret", text);
  trace("secret '" + text + "'");
}

void bringToFront() {
  ShowWindow(state.window, SW_SHOWNORMAL);
  SetForegroundWindow(state.window);
  SetActiveWindow(state.window);
  SetFocus(state.edit);
}

// Another program (tavo.exe restoring its saved clipboard) may hold the
// clipboard open for a moment.
bool openClipboard() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (OpenClipboard(state.window)) return true;
    Sleep(10);
  }
  return false;
}

struct CommandResult {
  bool ok = true;
  std::string payload;
};

CommandResult setClipboardText(const std::wstring& text) {
  if (!openClipboard()) return {false, "OpenClipboard failed"};
  CommandResult result{false, "EmptyClipboard failed"};
  if (EmptyClipboard()) {
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    void* target = block ? GlobalLock(block) : nullptr;
    if (target) {
      std::memcpy(target, text.c_str(), bytes);
      GlobalUnlock(block);
      if (SetClipboardData(CF_UNICODETEXT, block)) {
        result = {true, {}};
        block = nullptr;  // the clipboard owns it now
      } else {
        result = {false, "SetClipboardData failed"};
      }
    } else {
      result = {false, "GlobalAlloc failed"};
    }
    if (block) GlobalFree(block);
  }
  CloseClipboard();
  return result;
}

CommandResult clipboardText() {
  if (!openClipboard()) return {false, "OpenClipboard failed"};
  CommandResult result{false, "no Unicode text on the clipboard"};
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
      const std::size_t units = GlobalSize(data) / sizeof(wchar_t);
      std::size_t length = 0;
      while (length < units && text[length] != 0) ++length;
      result = {true, toUtf8(std::wstring_view(text, length))};
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return result;
}

// "post <class> <msg> <wparam> <lparam>", numbers in decimal or 0x hex.
CommandResult postToClass(const std::string& arguments) {
  char className[256] = {};
  long long message = 0, wparam = 0, lparam = 0;
  if (std::sscanf(arguments.c_str(), "%255s %lli %lli %lli", className, &message, &wparam,
                  &lparam) != 4) {
    return {false, "usage: post <class> <msg> <wparam> <lparam>"};
  }
  HWND target = FindWindowW(fromUtf8(className).c_str(), nullptr);
  if (!target) return {false, std::string("no window of class ") + className};
  if (!PostMessageW(target, static_cast<UINT>(message), static_cast<WPARAM>(wparam),
                    static_cast<LPARAM>(lparam))) {
    return {false, "PostMessageW failed"};
  }
  return {};
}

bool isCtrl(DWORD key) {
  return key == VK_CONTROL || key == VK_LCONTROL || key == VK_RCONTROL;
}

bool isShift(DWORD key) {
  return key == VK_SHIFT || key == VK_LSHIFT || key == VK_RSHIFT;
}

// Sits in the chain of low-level keyboard hooks with tavo.exe's. Injected
// input waits for the whole chain, so a pause here makes tavo.exe's erase
// slow without touching what reaches the text.
LRESULT CALLBACK slowKeyHook(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION) {
    const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
    const bool injected = (event->flags & LLKHF_INJECTED) != 0;
    const bool down = wparam == WM_KEYDOWN || wparam == WM_SYSKEYDOWN;
    if (injected && down && event->vkCode == VK_BACK && state.slowEraseMs > 0) {
      ++state.erasesSlowed;
      // Wine's display driver reads the X connection only while this
      // thread looks for input; sleeping outright would keep a click made
      // during the erase from reaching tavo.exe until the erase is done.
      const DWORD start = GetTickCount();
      while (GetTickCount() - start < state.slowEraseMs) {
        MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        Sleep(5);
      }
    }
    if (!injected && !down && state.copying) {
      if (isCtrl(event->vkCode)) state.ctrlReleased = true;
      if (isShift(event->vkCode)) state.shiftReleased = true;
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

bool updateKeyHook() {
  const bool wanted = state.slowEraseMs > 0 || state.slowCopyMs > 0;
  if (wanted && !state.keyHook) {
    state.keyHook = SetWindowsHookExW(WH_KEYBOARD_LL, slowKeyHook, GetModuleHandleW(nullptr), 0);
    return state.keyHook != nullptr;
  }
  if (!wanted && state.keyHook) {
    UnhookWindowsHookEx(state.keyHook);
    state.keyHook = nullptr;
  }
  return true;
}

// A copy in slow mode: announced, then held until the user's Ctrl and Shift
// are up or the time runs out. The hook runs while this thread peeks at its
// sent messages, and the release passes on down the chain from inside it,
// so tavo.exe has seen it too once the wait ends.
void slowCopy() {
  state.copying = true;
  state.ctrlReleased = false;
  state.shiftReleased = false;
  replaceFile(state.outputPath + L".copying", std::to_string(GetTickCount()));
  trace("copy waits for the release of Ctrl and Shift");
  const DWORD start = GetTickCount();
  while (!(state.ctrlReleased && state.shiftReleased) &&
         GetTickCount() - start < state.slowCopyMs) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_SENDMESSAGE);
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  state.copying = false;
  if (state.ctrlReleased && state.shiftReleased) ++state.releasesDuringCopy;
  trace(state.ctrlReleased && state.shiftReleased ? "copy goes on after the release"
                                                  : "copy goes on without the release");
}

// After a typed character: when the last word is a prefix of the
// completion, its rest goes after the caret, selected, as an address bar
// suggests a known address.
void completeInline(HWND window) {
  DWORD start = 0;
  DWORD end = 0;
  SendMessageW(window, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const std::wstring text = editText(window);
  if (start != end || end != text.size()) return;
  const std::size_t wordStart =
      text.find_last_of(L" \t\r\n") == std::wstring::npos ? 0 : text.find_last_of(L" \t\r\n") + 1;
  const std::wstring word = text.substr(wordStart);
  if (word.empty() || word.size() >= state.completion.size() ||
      state.completion.compare(0, word.size(), word) != 0) {
    return;
  }
  const std::wstring rest = state.completion.substr(word.size());
  SendMessageW(window, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(rest.c_str()));
  SendMessageW(window, EM_SETSEL, end, end + rest.size());
  trace("completed inline");
}

LRESULT CALLBACK editSubclassProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COPY && state.slowCopyMs > 0) slowCopy();
  const LRESULT result = CallWindowProcW(state.editProc, window, message, wparam, lparam);
  if (message == WM_CHAR && !state.completion.empty() && wparam >= 0x20) completeInline(window);
  return result;
}

// "menu": a popup menu whose thread has entered its tracking loop.
bool menuTracking() {
  const HWND menu = FindWindowW(L"#32768", nullptr);
  if (!menu || !IsWindowVisible(menu)) return false;
  const DWORD thread = GetWindowThreadProcessId(menu, nullptr);
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(thread, &info)) return false;
  const HWND front = GetForegroundWindow();
  return (info.flags & GUI_INMENUMODE) != 0 && front &&
         GetWindowThreadProcessId(front, nullptr) == thread;
}

CommandResult characterPoint(const std::string& arguments) {
  const int index = std::atoi(arguments.c_str());
  const LRESULT packed = SendMessageW(state.edit, EM_POSFROMCHAR, static_cast<WPARAM>(index), 0);
  if (packed == -1) return {false, "no character at " + arguments};
  POINT point{static_cast<short>(LOWORD(packed)), static_cast<short>(HIWORD(packed))};
  // Inside the character's left half, half a line down.
  const HDC context = GetDC(state.edit);
  TEXTMETRICW metrics{};
  const HFONT font = reinterpret_cast<HFONT>(SendMessageW(state.edit, WM_GETFONT, 0, 0));
  const HGDIOBJ previous = font ? SelectObject(context, font) : nullptr;
  GetTextMetricsW(context, &metrics);
  if (previous) SelectObject(context, previous);
  ReleaseDC(state.edit, context);
  point.x += 1;
  point.y += metrics.tmHeight > 0 ? metrics.tmHeight / 2 : 6;
  ClientToScreen(state.edit, &point);
  return {true, std::to_string(point.x) + " " + std::to_string(point.y)};
}

CommandResult runCommand(const std::string& line) {
  const std::size_t blank = line.find(' ');
  const std::string name = line.substr(0, blank);
  const std::string arguments = blank == std::string::npos ? "" : line.substr(blank + 1);
  if (name == "clear") {
    SetWindowTextW(state.edit, L"");
    SetWindowTextW(state.secret, L"");
    publishText();
    publishSecret();
    return {};
  }
  if (name == "centre") {
    const HWND control = arguments == "secret" ? state.secret : state.edit;
    RECT rect{};
    GetWindowRect(control, &rect);
    return {true, std::to_string((rect.left + rect.right) / 2) + " " +
                      std::to_string((rect.top + rect.bottom) / 2)};
  }
  if (name == "settext") {
    SetWindowTextW(state.edit, fromUtf8(arguments).c_str());
    SendMessageW(state.edit, EM_SETSEL, GetWindowTextLengthW(state.edit), -1);
    publishText();
    return {};
  }
  if (name == "selectall") {
    SetFocus(state.edit);
    SendMessageW(state.edit, EM_SETSEL, 0, -1);
    return {};
  }
  if (name == "focus") {
    bringToFront();
    if (GetForegroundWindow() == state.window && GetFocus() == state.edit) return {};
    return {false, "the editor is not in front; the foreground window's class is " +
                       runCommand("foreground").payload};
  }
  if (name == "clipset") return setClipboardText(fromUtf8(arguments));
  if (name == "clipget") return clipboardText();
  if (name == "post") return postToClass(arguments);
  if (name == "exists") {
    return {true, FindWindowW(fromUtf8(arguments).c_str(), nullptr) ? "1" : "0"};
  }
  if (name == "foreground") {
    wchar_t className[256] = {};
    const HWND front = GetForegroundWindow();
    if (front) GetClassNameW(front, className, 256);
    return {true, toUtf8(className)};
  }
  if (name == "sync") {
    // Wine's display driver reads its X connection whenever the thread
    // waits for input, even without waiting at all.
    MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    return {};
  }
  if (name == "menu") return {true, menuTracking() ? "1" : "0"};
  if (name == "charpos") return characterPoint(arguments);
  if (name == "slowerase") {
    state.slowEraseMs = static_cast<DWORD>(std::atoi(arguments.c_str()));
    if (!updateKeyHook()) return {false, "SetWindowsHookExW failed"};
    return {true, std::to_string(state.erasesSlowed)};
  }
  if (name == "slowcopy") {
    state.slowCopyMs = static_cast<DWORD>(std::atoi(arguments.c_str()));
    if (!updateKeyHook()) return {false, "SetWindowsHookExW failed"};
    return {true, std::to_string(state.releasesDuringCopy)};
  }
  if (name == "complete") {
    state.completion = fromUtf8(arguments);
    return {};
  }
  if (name == "quit") {
    state.exitStatus = std::atoi(arguments.c_str());
    DestroyWindow(state.window);
    return {};
  }
  return {false, "unknown command: " + name};
}

void pollCommand() {
  const std::wstring commandPath = state.outputPath + L".cmd";
  std::string content;
  if (!readFile(commandPath, content)) return;
  DeleteFileW(commandPath.c_str());
  const std::size_t newline = content.find('\n');
  const std::string id = content.substr(0, newline);
  std::string line = newline == std::string::npos ? "" : content.substr(newline + 1);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  trace("command " + line);
  const CommandResult result = runCommand(line);
  replaceFile(state.outputPath + L".ack",
              id + "\n" + (result.ok ? "ok" : "error") + "\n" + result.payload);
}

LRESULT CALLBACK editorWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      state.edit = CreateWindowExW(
          WS_EX_CLIENTEDGE, L"EDIT", L"",
          WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 0, 0,
          0, 0, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)), nullptr, nullptr);
      state.secret = CreateWindowExW(
          WS_EX_CLIENTEDGE, L"EDIT", L"",
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL, 0, 0, 0, 0, window,
          reinterpret_cast<HMENU>(static_cast<INT_PTR>(kSecretId)), nullptr, nullptr);
      if (!state.edit || !state.secret) return -1;
      state.editProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
          state.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editSubclassProc)));
      return 0;
    case WM_SIZE: {
      const int width = LOWORD(lparam);
      const int height = HIWORD(lparam);
      MoveWindow(state.edit, 0, 0, width, height - kSecretHeight, TRUE);
      MoveWindow(state.secret, 0, height - kSecretHeight, width, kSecretHeight, TRUE);
      return 0;
    }
    case WM_SETFOCUS:
      SetFocus(state.edit);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wparam) == kEditId && HIWORD(wparam) == EN_CHANGE) publishText();
      if (LOWORD(wparam) == kSecretId && HIWORD(wparam) == EN_CHANGE) publishSecret();
      return 0;
    case WM_TIMER:
      if (wparam == kCommandTimer) pollCommand();
      return 0;
    case WM_DESTROY:
      PostQuitMessage(state.exitStatus);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int /*show*/) {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv && count >= 2) state.outputPath = argv[1];
  LocalFree(argv);
  if (state.outputPath.empty()) {
    MessageBoxW(nullptr, L"usage: tavo_e2e_editor.exe <output file>", kWindowTitle, MB_OK);
    return 2;
  }

  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = editorWndProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&windowClass)) return 1;
  state.window = CreateWindowExW(0, kWindowClass, kWindowTitle, WS_OVERLAPPEDWINDOW, 40, 40, 640,
                                 360, nullptr, nullptr, instance, nullptr);
  if (!state.window) return 1;
  bringToFront();
  publishSecret();
  publishText();  // an empty file tells the driver that the editor is up
  SetTimer(state.window, kCommandTimer, kCommandPollMs, nullptr);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
