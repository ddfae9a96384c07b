// The clipboard conversion against the real (Wine) clipboard. The
// foreground application is played by the test: its Ctrl+C puts a
// "selection" on the clipboard, its Ctrl+V reads what would be pasted.
#include "win/selection_windows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "unicode/utf8.h"
#include "win/clipboard_windows.h"
#include "win/paste_offer_windows.h"
#include "win/selection.h"

namespace tavo::win {
namespace {

using namespace std::chrono_literals;

using Bytes = std::vector<unsigned char>;

struct Format {
  UINT format;
  Bytes bytes;
  bool operator==(const Format&) const = default;
};

Bytes utf16Bytes(std::u16string_view text) {
  Bytes bytes((text.size() + 1) * 2, 0);
  std::memcpy(bytes.data(), text.data(), text.size() * 2);
  return bytes;
}

HGLOBAL blockOf(const Bytes& bytes) {
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);
  return block;
}

// Replaces the clipboard as another program would.
void putOnClipboard(HWND owner, const std::vector<Format>& formats) {
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  for (const Format& f : formats) EXPECT_NE(SetClipboardData(f.format, blockOf(f.bytes)), nullptr);
  CloseClipboard();
}

std::optional<Bytes> clipboardBytes(HWND owner, UINT format) {
  if (!OpenClipboard(owner)) return std::nullopt;
  std::optional<Bytes> bytes;
  if (const auto block = static_cast<HGLOBAL>(GetClipboardData(format))) {
    const auto* data = static_cast<const unsigned char*>(GlobalLock(block));
    bytes = Bytes(data, data + GlobalSize(block));
    GlobalUnlock(block);
  }
  CloseClipboard();
  return bytes;
}

std::vector<UINT> snapshotFormats(const ClipboardSnapshot& snapshot) {
  std::vector<UINT> formats;
  for (const ClipboardItem& item : snapshot.items) formats.push_back(item.format);
  return formats;
}

// A message-only window on a thread of its own that keeps answering
// messages, as the tray's window does on the program's UI thread. Wine's
// OpenClipboard may send a message to the clipboard's owner and wait for
// it up to 5 s; with the owner on the test's thread, which waits for the
// conversion's reads, the reads would stall whenever Wine sends it.
// handle answers the messages it takes (nullopt: the default answer);
// started runs on the window's thread before it answers any message.
class WindowThread {
 public:
  using Handler = std::function<std::optional<LRESULT>(UINT message, WPARAM wParam)>;

  explicit WindowThread(const wchar_t* className, Handler handle = {},
                        std::function<void(HWND)> started = {})
      : handle_(std::move(handle)) {
    thread_ =
        std::thread([this, className, started = std::move(started)] { run(className, started); });
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return ready_; });
  }
  ~WindowThread() {
    if (hwnd_ != nullptr) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
    thread_.join();
  }
  WindowThread(const WindowThread&) = delete;
  WindowThread& operator=(const WindowThread&) = delete;
  HWND hwnd() const { return hwnd_; }

 private:
  static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto* self = reinterpret_cast<WindowThread*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_CLOSE) {
      DestroyWindow(hwnd);
      PostQuitMessage(0);
      return 0;
    }
    if (self != nullptr && self->handle_) {
      if (const std::optional<LRESULT> answer = self->handle_(message, wParam)) return *answer;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  void run(const wchar_t* className, const std::function<void(HWND)>& started) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = className;
    RegisterClassW(&wc);
    const HWND hwnd =
        CreateWindowExW(0, className, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (hwnd != nullptr) {
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      if (started) started(hwnd);
    }
    {
      std::lock_guard lock(mu_);
      hwnd_ = hwnd;
      ready_ = true;
      cv_.notify_all();
    }
    if (hwnd == nullptr) return;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  }

  Handler handle_;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool ready_ = false;
  HWND hwnd_ = nullptr;
};

class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner_ = ownerWindow_.hwnd();
    ASSERT_NE(owner_, nullptr);
    setClipboardOwner(owner_);
    customFormat_ = RegisterClipboardFormatW(L"Tavo Test Format");
    ASSERT_NE(customFormat_, 0u);
  }
  void TearDown() override {
    setSelectionInput(nullptr);
    setClipboardOwner(nullptr);
  }

  // Unicode text and a private format whose bytes include 0 and 0xFF.
  std::vector<Format> earlierContent() const {
    return {{CF_UNICODETEXT, utf16Bytes(u"earlier Ω")}, {customFormat_, {1, 0, 2, 0xFF, 3}}};
  }
  void expectEarlierContentBack() {
    for (const Format& f : earlierContent()) {
      EXPECT_EQ(clipboardBytes(owner_, f.format), f.bytes) << "format " << f.format;
    }
  }

  WindowThread ownerWindow_{L"TavoTestClipboardOwner"};
  HWND owner_ = nullptr;
  UINT customFormat_ = 0;
};

TEST_F(ClipboardTest, CaptureAndRestoreGiveBackEveryFormatByteForByte) {
  putOnClipboard(owner_, earlierContent());

  ClipboardCapture capture = captureClipboard();
  ASSERT_TRUE(capture.ok);
  const std::vector<UINT> saved = snapshotFormats(capture.snapshot);
  EXPECT_NE(std::find(saved.begin(), saved.end(), CF_UNICODETEXT), saved.end());
  EXPECT_NE(std::find(saved.begin(), saved.end(), customFormat_), saved.end());
  // Derived from the Unicode text, so not saved.
  EXPECT_EQ(std::find(saved.begin(), saved.end(), CF_TEXT), saved.end());
  EXPECT_EQ(std::find(saved.begin(), saved.end(), CF_OEMTEXT), saved.end());

  putOnClipboard(owner_, {{CF_UNICODETEXT, utf16Bytes(u"something else")}});
  ASSERT_TRUE(setClipboardContents(capture.snapshot.items));
  for (const ClipboardItem& item : capture.snapshot.items) EXPECT_EQ(item.handle, nullptr);
  expectEarlierContentBack();
  EXPECT_EQ(readClipboard(), "earlier Ω");
}

TEST_F(ClipboardTest, DisplayFormatFailsTheWholeCapture) {
  std::vector<Format> content = earlierContent();
  content.push_back({CF_DSPTEXT, {'x', 0}});
  putOnClipboard(owner_, content);

  ClipboardCapture capture = captureClipboard();
  EXPECT_FALSE(capture.ok);
  EXPECT_TRUE(capture.snapshot.items.empty());
}

TEST_F(ClipboardTest, ReadStopsAtAnEmbeddedZero) {
  putOnClipboard(owner_, {{CF_UNICODETEXT, utf16Bytes(std::u16string_view(u"ab\0cd", 5))}});
  EXPECT_EQ(readClipboard(), "ab");
}

TEST_F(ClipboardTest, TextItemIsTerminatedUtf16) {
  ClipboardSnapshot text = textClipboard("привет");
  ASSERT_EQ(text.items.size(), 1u);
  EXPECT_EQ(text.items[0].format, static_cast<std::uint32_t>(CF_UNICODETEXT));
  ASSERT_TRUE(setClipboardContents(text.items));
  EXPECT_EQ(clipboardBytes(owner_, CF_UNICODETEXT), utf16Bytes(u"привет"));
}

TEST_F(ClipboardTest, WaitSeesChangeOrTimesOut) {
  putOnClipboard(owner_, earlierContent());
  const DWORD sequence = clipboardSequence();
  EXPECT_FALSE(waitClipboardChange(sequence, std::chrono::milliseconds(30)));
  putOnClipboard(owner_, earlierContent());
  EXPECT_TRUE(waitClipboardChange(sequence, std::chrono::milliseconds(30)));
}

// The whole conversion with the test as the foreground application.
class ConvertSelectionTest : public ClipboardTest {
 protected:
  struct Sent {
    std::vector<std::pair<std::uint32_t, bool>> modifiers;  // (mask, up)
    std::vector<std::uint32_t> combos;                      // key of each Ctrl+key
    std::vector<std::string> pasted;
    std::vector<bool> switches;
    std::vector<std::string> messages;  // notifications shown
  };

  // selection: what the application's Ctrl+C copies (nullopt: nothing).
  // afterPaste: what another program writes while the paste settles.
  void install(std::optional<std::string> selection, std::optional<std::string> afterPaste = {}) {
    setSelectionInput(std::make_shared<FakeInput>(*this, selection, afterPaste));
  }

  // Records every key and notification into sent_ and plays the
  // application in front: its Ctrl+C copies the selection, its Ctrl+V reads
  // the clipboard.
  class FakeInput final : public SelectionInput {
   public:
    FakeInput(ConvertSelectionTest& test, std::optional<std::string> selection,
              std::optional<std::string> afterPaste)
        : test_(test), selection_(std::move(selection)), afterPaste_(std::move(afterPaste)) {}
    std::uint32_t heldModifiers() override {
      return test_.heldNow_ ? test_.heldNow_() : test_.held_;
    }
    Error sendModifiers(std::uint32_t mask, bool up) override {
      test_.sent_.modifiers.emplace_back(mask, up);
      return Error();
    }
    bool sendComboKey(std::uint32_t modifier, std::uint32_t key) override {
      EXPECT_EQ(modifier, 0xA2u);
      test_.sent_.combos.push_back(key);
      if (key == 'C' && selection_) {
        putOnClipboard(test_.owner_, {{CF_UNICODETEXT, utf16Bytes(utf8::toUtf16(*selection_))}});
        if (test_.afterCopy_) test_.afterCopy_();
      }
      if (key == 'V' && test_.pasteReads_) {
        test_.sent_.pasted.push_back(readClipboard());
        if (afterPaste_) {
          putOnClipboard(test_.owner_, {{CF_UNICODETEXT, utf16Bytes(utf8::toUtf16(*afterPaste_))}});
        }
      }
      return true;
    }
    void switchLang(bool toRussian) override { test_.sent_.switches.push_back(toRussian); }
    HWND foregroundWindow() override {
      return test_.foreground_ != nullptr ? test_.foreground_ : GetForegroundWindow();
    }
    void showMessage(std::string_view title, std::string_view text) override {
      test_.sent_.messages.push_back(std::string(title) + ": " + std::string(text));
    }

   private:
    ConvertSelectionTest& test_;
    std::optional<std::string> selection_;
    std::optional<std::string> afterPaste_;
  };

  void convert(const std::function<bool()>& abandoned = {}) { convertSelectedText(abandoned); }

  std::uint32_t held_ = 0;
  std::function<std::uint32_t()> heldNow_;  // overrides held
  bool pasteReads_ = true;                  // the target reads the clipboard on Ctrl+V
  HWND foreground_ = nullptr;               // set: the window in front
  std::function<void()> afterCopy_;         // runs once the selection is copied
  Sent sent_;
};

// Another program that opens the clipboard right after a copy and keeps it
// open a while, as clipboard monitors do to read what was copied.
class ClipboardHolder {
 public:
  ~ClipboardHolder() {
    if (thread_.joinable()) thread_.join();
  }
  // Returns once the clipboard is open on the holder's thread.
  void holdFor(std::chrono::milliseconds time) {
    auto opened = std::make_shared<std::promise<bool>>();
    std::future<bool> isOpen = opened->get_future();
    thread_ = std::thread([time, opened] {
      const bool open = OpenClipboard(nullptr) != 0;
      opened->set_value(open);
      if (!open) return;
      std::this_thread::sleep_for(time);
      CloseClipboard();
    });
    EXPECT_TRUE(isOpen.get()) << "the holder could not open the clipboard";
  }

 private:
  std::thread thread_;
};

TEST_F(ConvertSelectionTest, PastesTheConversionThenGivesTheClipboardBack) {
  const struct {
    std::string selection;
    std::string pasted;
    bool toRussian;
  } cases[] = {
      {"ghbdtn", "привет", true},
      {"руддщ", "hello", false},
      // Mixed: only the Russian letters are converted, towards English.
      {"приvet", "ghbvet", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selection);
    putOnClipboard(owner_, earlierContent());
    sent_ = {};
    install(c.selection);
    convert();
    EXPECT_EQ(sent_.combos, (std::vector<std::uint32_t>{'C', 'V'}));
    EXPECT_EQ(sent_.pasted, std::vector<std::string>{c.pasted});
    EXPECT_EQ(sent_.switches, std::vector<bool>{c.toRussian});
    EXPECT_TRUE(finishPendingPaste());
    expectEarlierContentBack();
  }
}

// The offer's timing runs on a clock of the test's, whose time the test
// moves on before it fires the offer window's timer itself.
class PasteTimingTest : public ConvertSelectionTest {
 protected:
  void SetUp() override {
    ConvertSelectionTest::SetUp();
    setPasteOfferClock([this] { return std::chrono::steady_clock::time_point(now_.load()); });
  }
  void TearDown() override {
    finishPendingPaste();
    setPasteOfferClock({});
    ConvertSelectionTest::TearDown();
  }
  // Moves the clock to that long after the start, then fires the timer.
  void at(std::chrono::milliseconds since) {
    now_.store(since);
    const HWND offerWindow = FindWindowExW(HWND_MESSAGE, nullptr, L"TavoPasteOffer", nullptr);
    ASSERT_NE(offerWindow, nullptr);
    SendMessageW(offerWindow, WM_TIMER, kPasteRestoreTimer, 0);
  }

  std::atomic<std::chrono::milliseconds> now_{std::chrono::milliseconds(0)};
};

TEST_F(PasteTimingTest, TargetThatReadsLateStillPastesTheConversion) {
  putOnClipboard(owner_, earlierContent());
  install("ghbdtn");
  pasteReads_ = false;  // the target reads the clipboard after the paste returned
  convert();
  EXPECT_EQ(sent_.combos, (std::vector<std::uint32_t>{'C', 'V'}));
  EXPECT_TRUE(pastePending());
  // A reader that opens the clipboard without a window counts as the target.
  at(1000ms);
  EXPECT_EQ(clipboardBytes(nullptr, CF_UNICODETEXT), utf16Bytes(u"привет"));
  // The earlier content comes back kRestoreAfterRead after the read.
  at(1000ms + kRestoreAfterRead - 1ms);
  EXPECT_TRUE(pastePending());
  at(1000ms + kRestoreAfterRead);
  EXPECT_FALSE(pastePending());
  expectEarlierContentBack();
}

TEST_F(PasteTimingTest, AnOfferNobodyReadsIsTakenBackAfterItsLongWait) {
  putOnClipboard(owner_, earlierContent());
  install("ghbdtn");
  pasteReads_ = false;
  convert();
  ASSERT_TRUE(pastePending());
  at(kRestoreWithoutRead - 1ms);
  EXPECT_TRUE(pastePending());
  at(kRestoreWithoutRead);
  EXPECT_FALSE(pastePending());
  expectEarlierContentBack();
}

TEST_F(ConvertSelectionTest, ConsoleInFrontGetsNotificationInsteadOfCtrlC) {
  // A window of the console's class in front. A message-only window: a
  // real foreground window would bring Wine's X clipboard into the process.
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"ConsoleWindowClass";
  RegisterClassW(&wc);
  const HWND console = CreateWindowExW(0, wc.lpszClassName, L"console", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                       nullptr, nullptr, nullptr);
  ASSERT_NE(console, nullptr);
  foreground_ = console;

  putOnClipboard(owner_, earlierContent());
  const DWORD before = clipboardSequence();
  held_ = 0x05;
  install("ghbdtn");
  convert();
  DestroyWindow(console);
  EXPECT_TRUE(sent_.combos.empty());
  EXPECT_TRUE(sent_.modifiers.empty());
  EXPECT_EQ(clipboardSequence(), before);
  ASSERT_EQ(sent_.messages.size(), 1u);
  EXPECT_THAT(sent_.messages[0], ::testing::HasSubstr("Ctrl+C"));
}

TEST_F(ConvertSelectionTest, ReleasesHeldModifiersAndPressesOnlyThoseStillHeld) {
  putOnClipboard(owner_, earlierContent());
  // Shift and Ctrl are held from the shortcut; Shift is let go meanwhile.
  int reads = 0;
  heldNow_ = [&reads] { return ++reads == 1 ? 0x05u : 0x04u; };
  install("ghbdtn");
  convert();
  const std::vector<std::pair<std::uint32_t, bool>> expected{{0x05, true}, {0x04, false}};
  EXPECT_EQ(sent_.modifiers, expected);
  EXPECT_EQ(sent_.combos, (std::vector<std::uint32_t>{'C', 'V'}));
  EXPECT_EQ(sent_.pasted, std::vector<std::string>{"привет"});
}

TEST_F(ConvertSelectionTest, NothingSelectedChangesNothingAndSendsNoPaste) {
  putOnClipboard(owner_, earlierContent());
  const DWORD before = clipboardSequence();
  install(std::nullopt);
  const auto start = std::chrono::steady_clock::now();
  convert();
  EXPECT_GE(std::chrono::steady_clock::now() - start, kCopyWait);
  EXPECT_EQ(sent_.combos, std::vector<std::uint32_t>{'C'});
  EXPECT_TRUE(sent_.switches.empty());
  EXPECT_EQ(clipboardSequence(), before);
  expectEarlierContentBack();
}

TEST_F(ConvertSelectionTest, UnsavableClipboardSendsNoKeystrokeAtAll) {
  std::vector<Format> content = earlierContent();
  content.push_back({CF_DSPTEXT, {'x', 0}});
  putOnClipboard(owner_, content);
  held_ = 0x04;
  install("ghbdtn");
  std::vector<std::string> lines;
  logging::setVerbose(true);
  logging::setSink([&lines](std::string_view line) { lines.emplace_back(line); });
  convert();
  logging::setSink({});
  logging::setVerbose(false);

  EXPECT_TRUE(sent_.modifiers.empty());
  EXPECT_TRUE(sent_.combos.empty());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with("Manual convert: clipboard format cannot be preserved\n"));
}

// The tray's window could not be created: opening the clipboard with no
// owner and emptying it would leave it to nobody.
TEST_F(ConvertSelectionTest, WithoutAnOwnerWindowTheClipboardIsNotTouched) {
  putOnClipboard(owner_, earlierContent());
  const DWORD before = clipboardSequence();
  setClipboardOwner(nullptr);
  install("ghbdtn");
  std::vector<std::string> lines;
  logging::setSink([&lines](std::string_view line) { lines.emplace_back(line); });
  convert();
  logging::setSink({});

  EXPECT_TRUE(sent_.modifiers.empty());
  EXPECT_TRUE(sent_.combos.empty());
  EXPECT_EQ(clipboardSequence(), before);
  expectEarlierContentBack();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with("no window to own the clipboard; nothing done\n"));
}

TEST_F(ConvertSelectionTest, ClipboardWrittenByAnotherProgramDuringTheSettleStays) {
  putOnClipboard(owner_, earlierContent());
  install("ghbdtn", "copied by someone else");
  convert();
  EXPECT_EQ(sent_.pasted, std::vector<std::string>{"привет"});
  EXPECT_EQ(readClipboard(), "copied by someone else");
  EXPECT_EQ(clipboardBytes(owner_, customFormat_), std::nullopt);
}

// Every way the conversion can end after the copy gives the user's
// clipboard back whole.
TEST_F(ConvertSelectionTest, ClipboardHeldWhileAfterTheCopyIsWaitedFor) {
  putOnClipboard(owner_, earlierContent());
  ClipboardHolder monitor;
  install("ghbdtn");
  afterCopy_ = [&monitor] { monitor.holdFor(250ms); };
  convert();
  EXPECT_EQ(sent_.pasted, std::vector<std::string>{"привет"});
  EXPECT_TRUE(finishPendingPaste());
  expectEarlierContentBack();
}

TEST_F(ConvertSelectionTest, GivenUpOnRightAfterTheCopyTheClipboardComesBack) {
  putOnClipboard(owner_, earlierContent());
  bool givenUp = false;
  install("ghbdtn");
  afterCopy_ = [&givenUp] { givenUp = true; };
  convert([&givenUp] { return givenUp; });
  EXPECT_EQ(sent_.combos, std::vector<std::uint32_t>{'C'});
  expectEarlierContentBack();
}

TEST_F(ConvertSelectionTest, QuittingWithPastePendingPutsTheClipboardBack) {
  putOnClipboard(owner_, earlierContent());
  install("ghbdtn");
  pasteReads_ = false;  // the offer stays unread
  convert();
  ASSERT_TRUE(pastePending());
  const HWND offerWindow = FindWindowExW(HWND_MESSAGE, nullptr, L"TavoPasteOffer", nullptr);
  ASSERT_NE(offerWindow, nullptr);
  // What the system asks of the clipboard's owner as its process ends.
  SendMessageW(offerWindow, WM_RENDERALLFORMATS, 0, 0);
  EXPECT_FALSE(pastePending());
  expectEarlierContentBack();
}

// Owns the clipboard with text it promises to render and, once asked,
// answers only when let go: a program that renders late.
class LateRenderer {
 public:
  ~LateRenderer() { letGo(); }
  void letGo() {
    std::lock_guard lock(mu_);
    letGo_ = true;
    cv_.notify_all();
  }
  bool asked() const { return asked_.load(); }

 private:
  std::optional<LRESULT> handle(UINT message) {
    if (message != WM_RENDERFORMAT) return std::nullopt;
    asked_.store(true);
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return letGo_; });
    return 0;
  }
  static void promiseText(HWND hwnd) {
    if (OpenClipboard(hwnd)) {
      EmptyClipboard();
      SetClipboardData(CF_UNICODETEXT, nullptr);
      CloseClipboard();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  bool letGo_ = false;
  std::atomic<bool> asked_{false};
  // Last: its thread stops first, while what the handler uses still lives.
  WindowThread window_{L"TavoTestLateRenderer",
                       [this](UINT message, WPARAM) { return handle(message); }, promiseText};
};

TEST_F(ConvertSelectionTest, AnOwnerThatDoesNotRenderIsLeftAloneAndSentNothing) {
  LateRenderer renderer;
  install("ghbdtn");
  std::vector<std::string> lines;
  logging::setSink([&lines](std::string_view line) { lines.emplace_back(line); });
  convert();  // returns: the stuck read is not the worker's
  logging::setSink({});
  EXPECT_TRUE(renderer.asked());
  EXPECT_TRUE(sent_.combos.empty());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], ::testing::HasSubstr("does not render"));
  renderer.letGo();
  // The read let go closes the clipboard; a bound on a hang.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!OpenClipboard(owner_) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  CloseClipboard();
}

}  // namespace
}  // namespace tavo::win
