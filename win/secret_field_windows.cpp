#include "win/secret_field_windows.h"

#include <windows.h>

#include <oleauto.h>
#include <uiautomationclient.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "base/callback_guard.h"
#include "base/detached_thread.h"
#include "base/handles_windows.h"
#include "base/logging.h"
#include "base/wide_text_windows.h"
#include "win/hook.h"
#include "win/stack_trace_windows.h"
#include "win/window_facts_windows.h"

namespace tavo::win {

namespace {

using Clock = SecretFieldTracker::Clock;

// mingw-w64's headers name UI Automation's identifiers but declare none of
// its client interfaces, so the few methods used here are called by their
// places in the interfaces' method tables, in the order of
// UIAutomationClient.idl; IUnknown's three methods come first.
constexpr std::size_t kGetFocusedElementSlot = 8;         // IUIAutomation
constexpr std::size_t kPutConnectionTimeoutSlot = 61;     // IUIAutomation2
constexpr std::size_t kPutTransactionTimeoutSlot = 63;    // IUIAutomation2
constexpr std::size_t kGetCurrentPropertyValueSlot = 10;  // IUIAutomationElement

constexpr CLSID kClassAutomation = {
    0xff48dba4, 0x60ef, 0x4201, {0xaa, 0x87, 0x54, 0x10, 0x3e, 0xef, 0x59, 0x4e}};
constexpr CLSID kClassAutomation8 = {
    0xe22ad333, 0xb25f, 0x460c, {0x83, 0xd0, 0x05, 0x81, 0x10, 0x73, 0x95, 0xc9}};
constexpr IID kInterfaceAutomation = {
    0x30cbe57d, 0xd9d0, 0x452a, {0xab, 0x13, 0x7a, 0xc5, 0xac, 0x48, 0x25, 0xee}};
constexpr IID kInterfaceAutomation2 = {
    0x34723aff, 0x0c9d, 0x49d0, {0x98, 0x96, 0x7a, 0xb5, 0x2d, 0xf8, 0xcd, 0x8a}};

// Longer than a responsive program takes, short enough that the answer
// for the next field is not held up by one that hangs.
constexpr DWORD kAutomationTimeoutMs = 250;

template <class... Args>
HRESULT callSlot(IUnknown* object, std::size_t slot, Args... args) {
  using AnyMethod = void (*)();
  using Method = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, Args...);
  AnyMethod* const table = *reinterpret_cast<AnyMethod**>(object);
  return reinterpret_cast<Method>(table[slot])(object, args...);
}

struct ComRelease {
  void operator()(IUnknown* object) const { object->Release(); }
};
using ComObject = std::unique_ptr<IUnknown, ComRelease>;

struct ComApartment {
  HRESULT entered = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ComApartment() = default;
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() {
    if (SUCCEEDED(entered)) CoUninitialize();
  }
};

SecretFieldTracker& tracker() {
  static SecretFieldTracker instance;
  return instance;
}

constexpr UINT kInputSeenMessage = WM_APP + 1;
constexpr UINT kFocusMayMoveMessage = WM_APP + 2;
std::atomic<DWORD> watchThreadId{0};
std::atomic<bool> inputSeenPending{false};
// The watch could not be started: nothing would ever judge a field, and
// holding every key back as a password's would leave the program useless.
std::atomic<bool> watchFailed{false};
// Told after every look, for those who wait for the focus to be judged.
std::mutex lookedMu;
std::condition_variable lookedCv;
// Long enough for the settling and a UI Automation question that times out.
constexpr std::chrono::milliseconds kFocusJudgedWait{350};
// The watch thread's queries, for its WinEvent callback; that thread only.
FocusFacts* watchFacts = nullptr;

// Runs one look at the focus and logs a change of the answer.
template <class Look>
void lookAgain(Look&& look) {
  const bool before = tracker().secret();
  look();
  { const std::lock_guard lock(lookedMu); }
  lookedCv.notify_all();
  const bool after = tracker().secret();
  if (after == before) return;
  if (after) {
    logging::vlog("Focus: password field");
  } else {
    logging::vlog("Focus: text field");
  }
}

void CALLBACK focusEventProc(HWINEVENTHOOK /*hook*/, DWORD /*event*/, HWND /*window*/,
                             LONG /*objectId*/, LONG /*childId*/, DWORD /*eventThread*/,
                             DWORD /*eventTime*/) {
  guardCallback(
      "secretFieldFocusEvent", stackTraceText,
      [] {
        if (watchFacts == nullptr) return;
        lookAgain([] { tracker().focusChanged(Clock::now(), *watchFacts); });
      },
      [] {});
}

void runWatch() {
  const ComApartment com;
  const AutomationClient automation;
  SystemFocusFacts facts(&automation);
  watchFacts = &facts;
  logging::log("Password fields: UI Automation {}", !automation.available() ? "not available"
                                                    : automation.timeoutsSet()
                                                        ? "with time-outs"
                                                        : "without time-outs");

  MSG message;
  // The thread's message queue exists before anyone posts to it.
  PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  const OwnedWinEventHook focusHook{
      SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, focusEventProc, 0, 0,
                      WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS)};
  watchThreadId.store(GetCurrentThreadId());
  lookAgain([&] { tracker().focusChanged(Clock::now(), facts); });

  // A key or click that may move the focus is followed by a look once the
  // program it went to has had the time to move it.
  UINT_PTR settleTimer = 0;
  const auto awaitSettling = [&settleTimer] {
    if (settleTimer != 0) return;
    settleTimer =
        SetTimer(nullptr, 0, static_cast<UINT>(SecretFieldTracker::kFocusSettle.count()), nullptr);
  };
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.hwnd == nullptr && message.message == kInputSeenMessage) {
      // Cleared first: a key arriving during the look asks for another.
      inputSeenPending.store(false);
      lookAgain([&] { tracker().inputSeen(Clock::now(), facts); });
      // A note of a move whose message was lost is settled all the same.
      if (tracker().moveUnjudged()) awaitSettling();
      continue;
    }
    if (message.hwnd == nullptr && message.message == kFocusMayMoveMessage) {
      awaitSettling();
      continue;
    }
    if (message.hwnd == nullptr && message.message == WM_TIMER && settleTimer != 0 &&
        message.wParam == settleTimer) {
      KillTimer(nullptr, settleTimer);
      settleTimer = 0;
      lookAgain([&] { tracker().settled(Clock::now(), facts); });
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  watchThreadId.store(0);
  watchFacts = nullptr;
}

}  // namespace

AutomationClient::AutomationClient() {
  IUnknown* object = nullptr;
  if (SUCCEEDED(CoCreateInstance(kClassAutomation8, nullptr, CLSCTX_INPROC_SERVER,
                                 kInterfaceAutomation2, reinterpret_cast<void**>(&object))) &&
      object != nullptr) {
    adopt(object, true);
    return;
  }
  object = nullptr;
  if (SUCCEEDED(CoCreateInstance(kClassAutomation, nullptr, CLSCTX_INPROC_SERVER,
                                 kInterfaceAutomation, reinterpret_cast<void**>(&object)))) {
    adopt(object, false);
  }
}

AutomationClient::AutomationClient(void* automation, bool withTimeouts) {
  adopt(automation, withTimeouts);
}

void AutomationClient::adopt(void* automation, bool withTimeouts) {
  automation_ = automation;
  if (automation == nullptr || !withTimeouts) return;
  auto* object = static_cast<IUnknown*>(automation);
  timeoutsSet_ = SUCCEEDED(callSlot(object, kPutConnectionTimeoutSlot, kAutomationTimeoutMs)) &&
                 SUCCEEDED(callSlot(object, kPutTransactionTimeoutSlot, kAutomationTimeoutMs));
}

AutomationClient::~AutomationClient() {
  if (automation_ != nullptr) static_cast<IUnknown*>(automation_)->Release();
}

std::optional<bool> AutomationClient::focusedIsPassword() const {
  if (automation_ == nullptr) return std::nullopt;
  IUnknown* element = nullptr;
  if (FAILED(callSlot(static_cast<IUnknown*>(automation_), kGetFocusedElementSlot, &element)) ||
      element == nullptr) {
    return std::nullopt;
  }
  const ComObject owned(element);
  VARIANT value;
  VariantInit(&value);
  std::optional<bool> answer;
  if (SUCCEEDED(callSlot(element, kGetCurrentPropertyValueSlot,
                         static_cast<PROPERTYID>(UIA_IsPasswordPropertyId), &value)) &&
      value.vt == VT_BOOL) {
    answer = value.boolVal != VARIANT_FALSE;
  }
  VariantClear(&value);
  return answer;
}

WindowHandle SystemFocusFacts::focusedWindow() {
  return toWindowHandle(focusedControl());
}

std::string SystemFocusFacts::className(WindowHandle window) {
  return windowClassName(toHwnd(window));
}

std::string SystemFocusFacts::realClassName(WindowHandle window) {
  return realWindowClassName(toHwnd(window));
}

std::uint32_t SystemFocusFacts::style(WindowHandle window) {
  return windowStyle(toHwnd(window));
}

AutomationAnswer SystemFocusFacts::automationIsPassword() {
  if (automation_ == nullptr || !automation_->available()) return AutomationAnswer::unavailable;
  const std::optional<bool> answer = automation_->focusedIsPassword();
  if (!answer) return AutomationAnswer::noAnswer;
  return *answer ? AutomationAnswer::password : AutomationAnswer::ordinary;
}

void startSecretFieldWatch() {
  static std::once_flag started;
  std::call_once(started, [] {
    const Error err = startDetachedThread([] {
      guardCallback(
          "password-field watch", stackTraceText, [] { runWatch(); }, [] {});
    });
    if (err.failed()) {
      watchFailed.store(true);
      logging::log("Cannot start the password-field watch: {}", err.text());
    }
  });
}

bool focusIsSecret() {
  if (watchFailed.load()) return false;
  const DWORD thread = watchThreadId.load();
  if (thread != 0 && !inputSeenPending.exchange(true) &&
      !PostThreadMessageW(thread, kInputSeenMessage, 0, 0)) {
    inputSeenPending.store(false);
  }
  // The focus as the hook sees it now: the watch may not have looked at it
  // yet, and a field it has not judged counts as a password field.
  return tracker().secretFor(toWindowHandle(focusedControl()));
}

bool awaitFocusJudged() {
  if (watchFailed.load()) return true;
  noteFocusMayMove();
  std::unique_lock lock(lookedMu);
  return lookedCv.wait_for(lock, kFocusJudgedWait, [] { return !tracker().moveUnjudged(); });
}

void noteFocusMayMove() {
  tracker().focusMayMove();
  const DWORD thread = watchThreadId.load();
  // A lost message is made up for by the next key's note of input.
  if (thread != 0) PostThreadMessageW(thread, kFocusMayMoveMessage, 0, 0);
}

}  // namespace tavo::win
