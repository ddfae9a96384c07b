/*
 * Runs text replacement, key and mouse replay and layout switching against a fake system that
 * records what would have been sent. The fixture installs the fake for the length of one test; the
 * tests set its fields, call a function and compare the recorded batches and language requests.
 * The modifiers the hook believes held, the flag that this record is stale and the captured mouse
 * events live in hookState(), which outlives a fixture. Keys really down are answered separately,
 * so that tests can make the two disagree.
 */
#include "win/replacer_windows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/win/input_records.h"
#include "win/hook.h"
#include "win/hook_windows.h"
#include "win/input_windows.h"

namespace tavo::win {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using namespace tavo::win::test_input;

constexpr LayoutHandle kEnglish = 0x04090409;
constexpr LayoutHandle kGerman = 0x04070407;
constexpr LayoutHandle kRussian = 0x04190419;
constexpr LayoutHandle kUkrainian = 0x04220422;
// Any value but zero will do: zero means that there is no foreground window.
constexpr WindowHandle kEditor = 0x1234;

// A plain function, because errorText() must return a bare function pointer. The code in the text
// shows which answer an error came from.
std::string fakeErrorText(std::uint32_t code) {
  return "system error " + std::to_string(code);
}

// The system as the input synthesis sees it: every SendInput batch and
// every language request is recorded; SendInput answers from a script
// (whole batch inserted when the script is empty).
class ReplacerTest : public ::testing::Test {
 protected:
  // One entry for each SendInput call, so its size is also the number of calls.
  std::vector<std::vector<InputRecord>> batches_;
  // Each answer is the number of records inserted and the error code, used up from the front, one
  // for each call.
  std::deque<SendInputCall> answers_;
  std::vector<std::pair<WindowHandle, LayoutHandle>> languageRequests_;
  WindowHandle foreground_ = kEditor;
  LayoutHandle current_ = kEnglish;
  std::vector<LayoutHandle> installed_{kEnglish, kRussian};
  // Runs after each SendInput, like a user letting go of a key meanwhile.
  std::function<void()> afterSend_;
  // The keys really down (GetAsyncKeyState); unset: as the hook recorded.
  std::optional<std::uint32_t> reallyDown_;
  bool capsLock_ = false;
  // The focused control's selection, as EM_GETSEL tells it.
  std::optional<TextSelection> selection_;
  // Declared last, so the fields the fake reads are constructed before it and destroyed after it.
  ScopedInputSystem system_{std::make_shared<FakeSystem>(*this)};

  // hookState() is not part of the fixture, so held keys and the stale flag are cleared before and
  // after each test; otherwise one test's modifiers would show up in the next one's batches.
  ReplacerTest() {
    hookState().heldModifiers = 0;
    hookState().modifiersStale = false;
  }
  ~ReplacerTest() override {
    hookState().heldModifiers = 0;
    hookState().modifiersStale = false;
  }

  // Records into the fixture and answers from it.
  class FakeSystem final : public InputSystem {
   public:
    explicit FakeSystem(ReplacerTest& test) : test_(test) {}
    SendInputCall sendInput(std::span<const InputRecord> records) override {
      // The records are copied because the span does not own them.
      test_.batches_.emplace_back(records.begin(), records.end());
      // Without a script the whole batch counts as inserted, with no error.
      SendInputCall answer{static_cast<std::uint32_t>(records.size()), 0};
      if (!test_.answers_.empty()) {
        answer = test_.answers_.front();
        test_.answers_.pop_front();
      }
      // Runs before the call returns, so the code under test already meets the change when it
      // decides which modifiers to press again.
      if (test_.afterSend_) test_.afterSend_();
      return answer;
    }
    ScanCodeFn scanCode() override { return usScanCode; }
    WindowHandle foregroundWindow() override { return test_.foreground_; }
    LayoutHandle foregroundLayout() override { return test_.current_; }
    std::vector<LayoutHandle> installedLayouts() override { return test_.installed_; }
    void postLanguageRequest(WindowHandle w, LayoutHandle l) override {
      test_.languageRequests_.emplace_back(w, l);
    }
    // With this size the point (1919, 1079) is the last pixel and maps to 65535 in both
    // directions.
    VirtualScreen virtualScreen() override { return VirtualScreen{0, 0, 1920, 1080}; }
    std::uint32_t modifiersDown() override {
      // Unless a test sets reallyDown_, the system agrees with the hook's record.
      return test_.reallyDown_.value_or(hookState().heldModifiers.load());
    }
    bool capsLockOn() override { return test_.capsLock_; }
    std::optional<TextSelection> focusedSelection() override { return test_.selection_; }
    std::string (*errorText())(std::uint32_t code) override { return fakeErrorText; }

   private:
    ReplacerTest& test_;
  };
};

TEST_F(ReplacerTest, ReplaceTextWithShiftHeldIsOneBatchThenTheRestoreAndTheLanguage) {
  hookState().heldModifiers = 0x02;  // right Shift
  EXPECT_FALSE(replaceText(6, "привет ").failed());
  // The first call releases Shift, erases and types; the second only presses Shift again.
  ASSERT_THAT(batches_, SizeIs(2));
  const std::vector<InputRecord>& batch = batches_[0];
  // The Shift release, six Backspaces and seven characters. Backspaces end at record 12, and the
  // release of the final space is record 13 + 2 * 6 + 1 = 26.
  ASSERT_THAT(batch, SizeIs(1 + 12 + 14));
  EXPECT_EQ(batch[0], key(0xA1, 0x36, kScan | kUp));
  EXPECT_EQ(batch[1], key(0x08, 0x0E, kScan));
  EXPECT_EQ(batch[12], key(0x08, 0x0E, kScan | kUp));
  EXPECT_EQ(batch[13], unit(u'п', false));
  EXPECT_EQ(batch[26], unit(u' ', true));
  EXPECT_THAT(batches_[1], ElementsAre(key(0xA1, 0x36, kScan)));
  // Cyrillic text under the English layout asks the foreground window for the Russian one.
  EXPECT_THAT(languageRequests_, ElementsAre(std::pair{kEditor, kRussian}));
}

// An address bar completes "ghbdtn" to "ghbdtn.example.com" with the rest
// selected after the caret: the first Backspace would take the selection
// and the word would be erased one letter short ("gпривет").
TEST_F(ReplacerTest, CompletionSelectedAfterTheCaretGoesBeforeTheErase) {
  // The typed word takes positions 0 to 6, and the twelve characters of ".example.com" are
  // selected up to 18.
  selection_ = TextSelection{6, 18};
  EXPECT_FALSE(replaceText(6, "привет").failed());
  ASSERT_THAT(batches_, SizeIs(1));
  const std::vector<InputRecord>& batch = batches_[0];
  // One Delete for the whole selection, then six Backspaces and six letters, so the text starts at
  // record 2 + 12 = 14.
  ASSERT_THAT(batch, SizeIs(2 + 12 + 12));
  EXPECT_EQ(batch[0], key(0x2E, 0x53, kScan | kExt));
  EXPECT_EQ(batch[1], key(0x2E, 0x53, kScan | kExt | kUp));
  EXPECT_EQ(batch[2], key(0x08, 0x0E, kScan));
  EXPECT_EQ(batch[14], unit(u'п', false));

  // Nothing selected (or a control that cannot tell): the erase alone.
  selection_.reset();
  batches_.clear();
  EXPECT_FALSE(replaceText(6, "привет").failed());
  ASSERT_THAT(batches_, SizeIs(1));
  EXPECT_EQ(batches_[0][0], key(0x08, 0x0E, kScan));
  // Nothing to erase: a selection is the application's business.
  selection_ = TextSelection{0, 3};
  batches_.clear();
  EXPECT_FALSE(replaceText(0, "x").failed());
  ASSERT_THAT(batches_, SizeIs(1));
  EXPECT_EQ(batches_[0][0], unit(u'x', false));
}

TEST_F(ReplacerTest, ModifierLetGoDuringTheBatchIsNotPressedAgain) {
  // Both Shifts are down at the start; the right one is let go during the first call, so only the
  // left one is pressed again.
  hookState().heldModifiers = 0x03;
  afterSend_ = [] { hookState().heldModifiers = 0x01; };
  EXPECT_FALSE(replaceText(1, "a").failed());
  ASSERT_THAT(batches_, SizeIs(2));
  EXPECT_THAT(batches_[1], ElementsAre(key(0xA0, 0x2A, kScan)));

  batches_.clear();
  hookState().heldModifiers = 0x01;
  afterSend_ = [] { hookState().heldModifiers = 0; };
  EXPECT_FALSE(replaceText(1, "a").failed());
  EXPECT_THAT(batches_, SizeIs(1)) << "nothing left to press: no second call";
}

TEST_F(ReplacerTest, LanguageRequestOnlyWhenTheLayoutDiffers) {
  // Latin text under the English layout: it already fits, so no request is posted.
  EXPECT_FALSE(replaceText(3, "the").failed());
  EXPECT_THAT(batches_, SizeIs(1));
  EXPECT_THAT(languageRequests_, IsEmpty());

  current_ = kRussian;
  // No English layout is installed, so the first one that is not Russian is asked for.
  installed_ = {kRussian, kGerman, kUkrainian};
  EXPECT_FALSE(replaceText(3, "the").failed());
  EXPECT_THAT(languageRequests_, ElementsAre(std::pair{kEditor, kGerman}));
}

// A press toggles Caps Lock: it is pressed only when it is not as asked,
// marked as the program's own so that the hook lets it pass. Switching it
// off is a correction's; on again, the undo of that correction's.
TEST_F(ReplacerTest, CapsLockIsPressedOnlyWhenItIsNotAsAsked) {
  const struct {
    bool on;
    bool asked;
    bool pressed;
  } cases[] = {
      {false, false, false}, {true, false, true}, {false, true, true}, {true, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "on " << c.on << ", asked " << c.asked);
    batches_.clear();
    capsLock_ = c.on;
    // The return value says whether the key was pressed, which a caller needs to know if it is to
    // undo the change later.
    EXPECT_EQ(switchCapsLock(c.asked), c.pressed);
    if (!c.pressed) {
      EXPECT_THAT(batches_, IsEmpty());
      continue;
    }
    ASSERT_THAT(batches_, SizeIs(1));
    EXPECT_THAT(batches_[0], ElementsAre(key(0x14, 0x3A, kScan), key(0x14, 0x3A, kScan | kUp)));
  }
}

TEST_F(ReplacerTest, NothingToDoSendsNothing) {
  EXPECT_FALSE(replaceText(0, "").failed());
  EXPECT_THAT(batches_, IsEmpty());
  EXPECT_THAT(languageRequests_, IsEmpty());
}

TEST_F(ReplacerTest, SendFailures) {
  struct Case {
    const char* name;
    // The modifier bits held when the replacement starts; 0x01 is left Shift.
    std::uint32_t held;
    std::vector<SendInputCall> answers;
    ErrorKind kind;
    std::string text;
    // How many SendInput calls are expected: 1 means that no attempt was made to press modifiers
    // again, 2 that there was one.
    std::size_t calls;
  };
  // The batch of replaceText(3, "руддщ") with left Shift held has 17 records.
  const std::vector<Case> cases{
      {"nothing inserted, with a system error",
       0,
       {{0, 5}},
       ErrorKind::replaceNotStarted,
       "replace not started",
       1},
      {"nothing inserted, modifiers not restored",
       0x01,
       {{0, 0}},
       ErrorKind::replaceNotStarted,
       "replace not started",
       1},
      {"partial batch, modifiers still restored",
       0x01,
       {{3, 0}, {1, 0}},
       ErrorKind::generic,
       "SendInput: partial batch",
       2},
      {"restore fails", 0x01, {{17, 0}, {0, 87}}, ErrorKind::generic, "system error 87", 2},
  };
  for (const Case& c : cases) {
    batches_.clear();
    languageRequests_.clear();
    hookState().heldModifiers = c.held;
    // Replaces the whole script, so that no unused answer carries over into the next case.
    answers_.assign(c.answers.begin(), c.answers.end());
    const Error error = replaceText(3, "руддщ");
    EXPECT_TRUE(error.is(c.kind)) << c.name;
    EXPECT_EQ(error.text(), c.text) << c.name;
    EXPECT_EQ(batches_.size(), c.calls) << c.name;
    // The text is Cyrillic and the layout English, so success would have posted a request; a
    // failure must not.
    EXPECT_THAT(languageRequests_, IsEmpty()) << c.name;
  }
}

TEST_F(ReplacerTest, PostKeyEventReplaysKeysWithMissingModifiers) {
  postKeyEvent(36, 13, kMaskShift);
  hookState().heldModifiers = 0x01;
  postKeyEvent(36, 13, kMaskShift);
  hookState().heldModifiers = 0;
  postKeyEvent(0, U'a', 0);
  postKeyEvent(0, U'a', kMaskCtrl);
  postKeyEvent(82, 13, 0);  // no Windows key: nothing
  // Five keys were posted, but the last has no Windows key and made no call.
  ASSERT_THAT(batches_, SizeIs(4));
  EXPECT_THAT(batches_[0], ElementsAre(key(0xA0, 0x2A, kScan), key(0x0D, 0x1C, kScan),
                                       key(0x0D, 0x1C, kScan | kUp), key(0xA0, 0x2A, kScan | kUp)));
  // Shift was already held, so the replay leaves it alone.
  EXPECT_THAT(batches_[1], ElementsAre(key(0x0D, 0x1C, kScan), key(0x0D, 0x1C, kScan | kUp)));
  EXPECT_THAT(batches_[2], ElementsAre(unit(u'a', false), unit(u'a', true)));
  EXPECT_THAT(batches_[3], ElementsAre(key(0xA2, 0x1D, kScan), key(0x41, 0x1E, kScan),
                                       key(0x41, 0x1E, kScan | kUp), key(0xA2, 0x1D, kScan | kUp)));
}

TEST_F(ReplacerTest, ModifiersReleasedOutOfTheHooksSightAreNeverPressedAgain) {
  // Win+L took Ctrl's release: the record still holds it, the system not.
  hookState().heldModifiers = physmod::kLeftCtrl | physmod::kRightShift;
  reallyDown_ = physmod::kRightShift;
  EXPECT_FALSE(replaceText(1, "a").failed());
  ASSERT_THAT(batches_, SizeIs(2));
  // Only keys both recorded and really down count: the batch starts with right Shift, with no
  // release for left Ctrl.
  EXPECT_EQ(batches_[0].front(), key(0xA1, 0x36, kScan | kUp));
  EXPECT_THAT(batches_[1], ElementsAre(key(0xA1, 0x36, kScan)));
  EXPECT_TRUE(hookState().modifiersStale.load()) << "the hook is told to look again";

  batches_.clear();
  hookState().modifiersStale = false;
  // Now no key is really down, so there is neither a release before the Backspace nor a second
  // call.
  reallyDown_ = 0;
  EXPECT_FALSE(replaceText(1, "a").failed());
  ASSERT_THAT(batches_, SizeIs(1));
  EXPECT_EQ(batches_[0].front(), key(0x08, 0x0E, kScan));
  EXPECT_TRUE(hookState().modifiersStale.load());

  // A replayed key: nothing pressed for a stale Ctrl, nothing lifted.
  batches_.clear();
  postKeyEvent(36, 13, 0);
  // Lifting the stale Ctrl would also have pressed it again afterwards and left it stuck down in
  // the system.
  EXPECT_THAT(batches_,
              ElementsAre(ElementsAre(key(0x0D, 0x1C, kScan), key(0x0D, 0x1C, kScan | kUp))));
  EXPECT_THAT(heldModifiersNow(), 0U);
}

TEST_F(ReplacerTest, EnterRetypedWhileCtrlIsHeldArrivesWithoutCtrl) {
  hookState().heldModifiers = physmod::kLeftCtrl;
  // The flags are 0, so Enter was typed without Ctrl: it is lifted for the key and then pressed
  // again, all in one batch, so that no other input comes in between.
  sendEnter(36, 0);
  ASSERT_THAT(batches_, SizeIs(1));
  EXPECT_THAT(batches_[0], ElementsAre(key(0xA2, 0x1D, kScan | kUp), key(0x0D, 0x1C, kScan),
                                       key(0x0D, 0x1C, kScan | kUp), key(0xA2, 0x1D, kScan)));
}

TEST_F(ReplacerTest, SendEnterAndSendChar) {
  // Key code 76 gives the same virtual key and scan code as 36; only the extended flag tells them
  // apart.
  sendEnter(76, 0);
  sendChar(U'\U0001F600');
  ASSERT_THAT(batches_, SizeIs(2));
  const std::uint32_t ext = input::kKeyExtended;
  EXPECT_THAT(batches_[0],
              ElementsAre(key(0x0D, 0x1C, kScan | ext), key(0x0D, 0x1C, kScan | ext | kUp)));
  EXPECT_THAT(batches_[1], ElementsAre(unit(0xD83D, false), unit(0xD83D, true), unit(0xDE00, false),
                                       unit(0xDE00, true)));
}

TEST_F(ReplacerTest, MouseReplayAtTheCapturedPointUntilReleased) {
  MouseHookEvent wheel;
  wheel.x = 1919;
  wheel.y = 1079;
  wheel.mouseData = 0xFF880000;  // delta -120
  // The slot keeps the point and data of the event; the token is what later calls find it by.
  const std::uint64_t token = hookState().mouseSlots.claim(wheel, hookmsg::kMouseWheel);
  ASSERT_NE(token, 0u);

  // Posting does not free the slot: that takes releaseMouseEvent.
  postMouseEvent(token, mouse::kWheel);
  ASSERT_THAT(batches_, SizeIs(1));
  ASSERT_THAT(batches_[0], SizeIs(1));
  const InputRecord& r = batches_[0][0];
  EXPECT_EQ(r.type, input::kInputMouse);
  EXPECT_EQ(r.dx, 65535);
  EXPECT_EQ(r.dy, 65535);
  // The high word 0xFF88 is -120, widened to 32 bits with its sign.
  EXPECT_EQ(r.mouseData, 0xFFFFFF88u);
  EXPECT_EQ(r.flags, 0xC801u);
  EXPECT_EQ(r.extraInfo, kOwnInputMarker);
  EXPECT_TRUE(hookState().mouseSlots.captured(token).has_value()) << "still in use until released";

  // Once released, the token finds nothing and the next post sends nothing; neither does token 0.
  // The count therefore stays at one.
  releaseMouseEvent(token);
  postMouseEvent(token, mouse::kWheel);
  postMouseEvent(0, mouse::kLeftDown);
  EXPECT_THAT(batches_, SizeIs(1));
}

TEST_F(ReplacerTest, SwitchLangNeedsForegroundWindowAndSuitableLayout) {
  // A Russian layout is installed here, so only the missing window holds the request back.
  foreground_ = 0;
  switchLang(true);
  foreground_ = kEditor;
  // Now there is a window but no Russian layout to ask for.
  installed_ = {kEnglish, kGerman};
  switchLang(true);
  EXPECT_THAT(languageRequests_, IsEmpty());
  installed_ = {kEnglish, kGerman, kRussian};
  switchLang(true);
  EXPECT_THAT(languageRequests_, ElementsAre(std::pair{kEditor, kRussian}));
}

TEST_F(ReplacerTest, ComboKeyAndModifiers) {
  // The modifier is pressed first and released last, so it is down for the whole of the key's
  // press.
  EXPECT_TRUE(sendComboKey(0xA2, 0x43));
  EXPECT_THAT(batches_.back(),
              ElementsAre(key(0xA2, 0x1D, kScan), key(0x43, 0x2E, kScan),
                          key(0x43, 0x2E, kScan | kUp), key(0xA2, 0x1D, kScan | kUp)));
  // Used up by the next call alone; sendModifiers after it is answered in full again.
  answers_.push_back({0, 5});
  EXPECT_FALSE(sendComboKey(0xA2, 0x43));
  // 0x05 is left Shift and left Ctrl, and true asks for releases.
  EXPECT_FALSE(sendModifiers(0x05, true).failed());
  EXPECT_THAT(batches_.back(),
              ElementsAre(key(0xA0, 0x2A, kScan | kUp), key(0xA2, 0x1D, kScan | kUp)));
}

TEST_F(ReplacerTest, MouseGate) {
  setMouseGateState(true);
  EXPECT_TRUE(hookState().mouseGateState.load());
  // The fixture does not reset this flag, so the test has to leave it off itself.
  setMouseGateState(false);
  EXPECT_FALSE(hookState().mouseGateState.load());
}

}  // namespace
}  // namespace tavo::win
