// The password-field rules against the system's real answers about real
// edit controls. Wine's UI Automation has no client object, so that path is
// tested through the fake of secret_field_test; here it only has to say
// that it cannot answer.
#include "win/secret_field_windows.h"

#include <windows.h>

#include <objbase.h>
#include <oleauto.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavo::win {
namespace {

class PasswordEditWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = CreateWindowExW(0, L"STATIC", L"secret field test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                           0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(top_, nullptr);
    secret_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_PASSWORD, 0, 0, 200, 24,
                              top_, nullptr, nullptr, nullptr);
    plain_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 0, 30, 200, 24, top_, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(secret_, nullptr);
    ASSERT_NE(plain_, nullptr);
  }
  void TearDown() override { DestroyWindow(top_); }

  static WindowHandle handle(HWND window) { return reinterpret_cast<WindowHandle>(window); }

  HWND top_ = nullptr;
  HWND secret_ = nullptr;
  HWND plain_ = nullptr;
};

TEST_F(PasswordEditWindow, TheStyleOfTheFocusedEditDecides) {
  // The system's answers, with the focus where the test puts it.
  class FocusOn final : public SystemFocusFacts {
   public:
    HWND focused = nullptr;
    WindowHandle focusedWindow() override { return handle(focused); }
  } queries;
  HWND& focused = queries.focused;
  focused = secret_;
  SecretFieldTracker tracker;
  const SecretFieldTracker::Clock::time_point now{};

  EXPECT_EQ(queries.className(handle(secret_)), "Edit");
  tracker.inputSeen(now, queries);
  EXPECT_TRUE(tracker.secret());
  focused = plain_;
  tracker.inputSeen(now, queries);
  EXPECT_FALSE(tracker.secret());

  // Showing the password drops the style, and the field is ordinary again.
  focused = secret_;
  tracker.inputSeen(now, queries);
  ASSERT_TRUE(tracker.secret());
  SendMessageW(secret_, EM_SETPASSWORDCHAR, 0, 0);
  tracker.inputSeen(now, queries);
  EXPECT_FALSE(tracker.secret());
}

TEST_F(PasswordEditWindow, TheFocusedControlIsFoundThroughTheForegroundThread) {
  SetForegroundWindow(top_);
  SetFocus(secret_);
  if (GetForegroundWindow() != top_) {
    GTEST_SKIP() << "this display gives the test's window no foreground";
  }
  SystemFocusFacts queries;
  EXPECT_EQ(queries.focusedWindow(), handle(secret_));
  SetFocus(plain_);
  EXPECT_EQ(queries.focusedWindow(), handle(plain_));
}

// The methods of UI Automation's client interfaces in the order of their
// declaration (UIAutomationClient.idl), which is their order in the method
// table: IUnknown's three, then IUIAutomation's, then IUIAutomation2's.
constexpr std::array<std::string_view, 64> kAutomationMethods{
    "QueryInterface",
    "AddRef",
    "Release",
    "CompareElements",
    "CompareRuntimeIds",
    "GetRootElement",
    "ElementFromHandle",
    "ElementFromPoint",
    "GetFocusedElement",
    "GetRootElementBuildCache",
    "ElementFromHandleBuildCache",
    "ElementFromPointBuildCache",
    "GetFocusedElementBuildCache",
    "CreateTreeWalker",
    "get_ControlViewWalker",
    "get_ContentViewWalker",
    "get_RawViewWalker",
    "get_RawViewCondition",
    "get_ControlViewCondition",
    "get_ContentViewCondition",
    "CreateCacheRequest",
    "CreateTrueCondition",
    "CreateFalseCondition",
    "CreatePropertyCondition",
    "CreatePropertyConditionEx",
    "CreateAndCondition",
    "CreateAndConditionFromArray",
    "CreateAndConditionFromNativeArray",
    "CreateOrCondition",
    "CreateOrConditionFromArray",
    "CreateOrConditionFromNativeArray",
    "CreateNotCondition",
    "AddAutomationEventHandler",
    "RemoveAutomationEventHandler",
    "AddPropertyChangedEventHandlerNativeArray",
    "AddPropertyChangedEventHandler",
    "RemovePropertyChangedEventHandler",
    "AddStructureChangedEventHandler",
    "RemoveStructureChangedEventHandler",
    "AddFocusChangedEventHandler",
    "RemoveFocusChangedEventHandler",
    "RemoveAllEventHandlers",
    "IntNativeArrayToSafeArray",
    "IntSafeArrayToNativeArray",
    "RectToVariant",
    "VariantToRect",
    "SafeArrayToRectNativeArray",
    "CreateProxyFactoryEntry",
    "get_ProxyFactoryMapping",
    "GetPropertyProgrammaticName",
    "GetPatternProgrammaticName",
    "PollForPotentialSupportedPatterns",
    "PollForPotentialSupportedProperties",
    "CheckNotSupported",
    "get_ReservedNotSupportedValue",
    "get_ReservedMixedAttributeValue",
    "ElementFromIAccessible",
    "ElementFromIAccessibleBuildCache",
    "get_AutoSetFocus",
    "put_AutoSetFocus",
    "get_ConnectionTimeout",
    "put_ConnectionTimeout",
    "get_TransactionTimeout",
    "put_TransactionTimeout",
};

// IUIAutomationElement's, as far as the one used.
constexpr std::array<std::string_view, 12> kElementMethods{
    "QueryInterface",
    "AddRef",
    "Release",
    "SetFocus",
    "GetRuntimeId",
    "FindFirst",
    "FindAll",
    "FindFirstBuildCache",
    "FindAllBuildCache",
    "BuildUpdatedCache",
    "GetCurrentPropertyValue",
    "GetCurrentPropertyValueEx",
};

// UIA_IsPasswordPropertyId of UIAutomationClient.h.
constexpr std::uintptr_t kIsPasswordProperty = 30019;

// A COM object whose method table has one entry per method of the list:
// each records the name of the method at its place and acts as that
// method would, so that a call made at a wrong place is seen by its name
// and fails as the real object's wrong method would not answer.
class FakeComObject {
  using Method = HRESULT(STDMETHODCALLTYPE*)(FakeComObject*, std::uintptr_t, std::uintptr_t);
  static constexpr std::size_t kPlaces = 80;
  // The method table comes first, where COM looks for it.
  const Method* table_;

 public:
  FakeComObject(const std::string_view* names, std::size_t count)
      : table_(methodTable().data()), names_(names), count_(count) {}

  void* asInterface() { return this; }
  std::vector<std::string> calls;
  std::vector<std::uintptr_t> timeouts;
  int references = 1;
  FakeComObject* focused = nullptr;  // what GetFocusedElement hands out
  bool isPassword = true;

 private:
  template <std::size_t... I>
  static std::array<Method, sizeof...(I)> makeTable(std::index_sequence<I...> /*places*/) {
    return {&FakeComObject::called<I>...};
  }

  static const std::array<Method, kPlaces>& methodTable() {
    static const std::array<Method, kPlaces> kTable =
        makeTable(std::make_index_sequence<kPlaces>());
    return kTable;
  }

  template <std::size_t I>
  static HRESULT STDMETHODCALLTYPE called(FakeComObject* self, std::uintptr_t first,
                                          std::uintptr_t second) {
    if (I >= self->count_) {
      self->calls.push_back("beyond the table: " + std::to_string(I));
      return E_NOTIMPL;
    }
    return self->act(self->names_[I], first, second);
  }

  HRESULT act(std::string_view name, std::uintptr_t first, std::uintptr_t second) {
    calls.emplace_back(name);
    if (name == "AddRef") return ++references;
    if (name == "Release") return --references;
    if (name == "put_ConnectionTimeout" || name == "put_TransactionTimeout") {
      timeouts.push_back(first & 0xFFFFFFFFU);
      return S_OK;
    }
    if (name == "GetFocusedElement" && focused != nullptr) {
      ++focused->references;
      *reinterpret_cast<void**>(first) = focused->asInterface();
      return S_OK;
    }
    if (name == "GetCurrentPropertyValue" && (first & 0xFFFFFFFFU) == kIsPasswordProperty) {
      auto* value = reinterpret_cast<VARIANT*>(second);
      value->vt = VT_BOOL;
      value->boolVal = isPassword ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
    return E_NOTIMPL;
  }

  const std::string_view* names_;
  std::size_t count_;
};

TEST(AutomationClient, CallsTheMethodsAtTheirPlacesInTheTables) {
  FakeComObject automation(kAutomationMethods.data(), kAutomationMethods.size());
  FakeComObject element(kElementMethods.data(), kElementMethods.size());
  automation.focused = &element;
  {
    const AutomationClient client(automation.asInterface(), true);
    EXPECT_TRUE(client.timeoutsSet());
    EXPECT_THAT(automation.calls,
                ::testing::ElementsAre("put_ConnectionTimeout", "put_TransactionTimeout"));
    EXPECT_THAT(automation.timeouts, ::testing::ElementsAre(250U, 250U));

    EXPECT_EQ(client.focusedIsPassword(), true);
    element.isPassword = false;
    EXPECT_EQ(client.focusedIsPassword(), false);
    EXPECT_THAT(element.calls, ::testing::ElementsAre("GetCurrentPropertyValue", "Release",
                                                      "GetCurrentPropertyValue", "Release"));
    EXPECT_EQ(element.references, 1);
  }
  EXPECT_THAT(automation.calls,
              ::testing::ElementsAre("put_ConnectionTimeout", "put_TransactionTimeout",
                                     "GetFocusedElement", "GetFocusedElement", "Release"));
  EXPECT_EQ(automation.references, 0);
}

// How long a field stays unjudged (keys pass as a password's, nothing is
// corrected) after the focus moves to it, with the program's own watch:
// printed for the record, and bounded so that a field that is never judged
// fails.
TEST_F(PasswordEditWindow, FieldIsJudgedSoonAfterTheFocusMovesToIt) {
  SetForegroundWindow(top_);
  SetFocus(plain_);
  if (GetForegroundWindow() != top_) {
    GTEST_SKIP() << "this display gives the test's window no foreground";
  }
  // A browser-like field: a window of a class only UI Automation can judge.
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"TavoTestBrowserField";
  RegisterClassW(&wc);
  const HWND browser = CreateWindowExW(0, L"TavoTestBrowserField", L"", WS_CHILD | WS_VISIBLE, 0,
                                       60, 200, 24, top_, nullptr, nullptr, nullptr);
  ASSERT_NE(browser, nullptr);
  startSecretFieldWatch();

  using Clock = std::chrono::steady_clock;
  // The time until the field counts as ordinary, the messages of this
  // thread answered meanwhile; a minute at most.
  const auto untilOrdinary = [](Clock::time_point from) {
    const auto limit = from + std::chrono::seconds(60);
    MSG message;
    while (focusIsSecret() && Clock::now() < limit) {
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      Sleep(1);
    }
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - from);
  };
  ASSERT_LT(untilOrdinary(Clock::now()), std::chrono::seconds(60)) << "the edit is never judged";

  struct Move {
    const char* what;
    HWND to;
    bool noted;  // a key or click the hook would note first
  };
  for (const Move& move :
       {Move{"to a browser-like field", browser, false}, Move{"to an edit control", plain_, false},
        Move{"by Tab to a browser-like field", browser, true}}) {
    const Clock::time_point start = Clock::now();
    if (move.noted) noteFocusMayMove();
    SetFocus(move.to);
    const std::chrono::microseconds unjudged = untilOrdinary(start);
    std::printf("unjudged after a focus move %s: %.1f ms\n", move.what,
                static_cast<double>(unjudged.count()) / 1000.0);
    EXPECT_LT(unjudged, std::chrono::seconds(1)) << move.what;
  }
  DestroyWindow(browser);
}

TEST(AutomationClient, AnswersNothingRatherThanFailWhenItCannotAsk) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  {
    const AutomationClient client;
    if (client.available()) {
      // Windows 8 and later: the client of the interface with time-outs.
      EXPECT_TRUE(client.timeoutsSet());
      (void)client.focusedIsPassword();
    } else {
      EXPECT_EQ(client.focusedIsPassword(), std::nullopt);
    }
  }
  CoUninitialize();
}

}  // namespace
}  // namespace tavo::win
