/*
 * Feeds made-up events to the keyboard and mouse hook logic and drives the starting and retrying
 * of the hooks, with no real hook installed. A fake engine records what reaches it, and its
 * answers decide whether an event is swallowed. Keyboard tests share an atomic mask of held
 * modifiers with the logic, so they can compare what the engine was told with what the record
 * says. Mouse events are kept in a slot table, and the token handed to the engine is later used to
 * look up or release the slot. The starter tests replace the start function, the tray notice and
 * the sleep with lambdas that count calls.
 */
#include "win/hook.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/logging.h"

namespace tavo::win {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::IsEmpty;

using KeyCall = std::tuple<KeyCode, KeyChar, KeyFlags>;

// The engine as the hooks see it: it records what reaches it and answers
// as told.
struct FakeEngine {
  std::function<bool(KeyCode, KeyChar, KeyFlags)> keyDown;  // empty: the event passes
  std::vector<KeyCode> keyUps;
  std::vector<std::pair<std::uint64_t, std::int64_t>> mouseEvents;
  int invalidations = 0;
  bool swallowKeyUp = false;
  bool holdMouse = true;

  // Calling an empty std::function would throw, so an unset handler answers false here and the
  // event passes.
  bool onKeyEvent(KeyCode k, KeyChar c, KeyFlags f) { return keyDown && keyDown(k, c, f); }
  bool onKeyUp(KeyCode k) {
    keyUps.push_back(k);
    return swallowKeyUp;
  }
  bool onMouseEvent(std::uint64_t token, std::int64_t type) {
    mouseEvents.emplace_back(token, type);
    return holdMouse;
  }
  void invalidateContext() { ++invalidations; }
};

// ToUnicodeEx of a US layout for the few keys these tests type; it also
// remembers whether AltGr (Ctrl+Alt) was in the state it was given.
struct UsLayout {
  // Static because toUnicode is a static function with no object to write to. The value outlives a
  // test, and each translated key overwrites it.
  static inline bool sawAltGr = false;
  // Returns the number of characters written, as ToUnicodeEx does; 0 means the key has no
  // character in this layout.
  static int toUnicode(std::uint32_t vk, std::uint32_t, const KeyboardStateBytes& state,
                       std::span<char16_t, 4> out) {
    // 0x11 and 0x12 are the virtual keys for Ctrl and Alt, and 0x80 is the high bit that marks a
    // key as down.
    sawAltGr = state[0x11] == 0x80 && state[0x12] == 0x80;
    if (vk >= 0x41 && vk <= 0x5A) {
      // Letter key codes equal the upper-case characters: 0x47 is 'G', and adding 0x20 gives 0x67,
      // 'g'. Any nonzero Shift state keeps the upper case.
      out[0] = static_cast<char16_t>(state[0x10] != 0 ? vk : vk + 0x20);
      return 1;
    }
    if (vk == 0x20) {
      out[0] = u' ';
      return 1;
    }
    return 0;
  }
};
// The third member, the query for a key's real state, is left out, so reconciling with this system
// has nothing to ask.
constexpr KeyboardSystem kUsLayout{nullptr, UsLayout::toUnicode};

class KeyboardHookTest : public ::testing::Test {
 protected:
  // Declared before hook_, which is built with it and updates it as modifiers go down and up.
  std::atomic<std::uint32_t> held_{0};
  KeyboardHookLogic hook_{kUsLayout, held_};
  std::vector<KeyCall> calls_;
  std::vector<std::uint32_t> heldSeen_;  // heldModifiers as each call saw it
  bool swallow_ = false;
  FakeEngine engine_;

  void SetUp() override {
    engine_.keyDown = [this](KeyCode k, KeyChar c, KeyFlags f) {
      calls_.emplace_back(k, c, f);
      // Reading the mask inside the call shows whether the logic updated it before or after asking
      // the engine.
      heldSeen_.push_back(held_.load());
      return swallow_;
    };
  }

  bool send(std::uint32_t message, std::uint32_t vk, std::uint32_t scan, std::uint32_t flags = 0,
            std::uintptr_t extra = 0, bool injecting = false) {
    return hook_.handle(KeyboardHookEvent{message, vk, scan, flags, extra}, injecting, &engine_);
  }
  bool down(std::uint32_t vk, std::uint32_t scan, std::uint32_t flags = 0) {
    return send(hookmsg::kKeyDown, vk, scan, flags);
  }
  bool up(std::uint32_t vk, std::uint32_t scan, std::uint32_t flags = 0) {
    return send(hookmsg::kKeyUp, vk, scan, flags);
  }
};

// A modifier's release also arrives through keyDown, told apart by its flags: kMaskShift on the
// press, 0 on the release. The mask seen by the two calls is 0x01 and then 0, so the record
// changes before the engine is asked.
TEST_F(KeyboardHookTest, ShiftPressAndReleaseAreTwoHandlerCalls) {
  EXPECT_FALSE(down(0xA0, 0x2A));
  EXPECT_EQ(held_.load(), 0x01u);
  EXPECT_FALSE(up(0xA0, 0x2A));
  EXPECT_EQ(held_.load(), 0u);
  EXPECT_THAT(calls_, ElementsAre(KeyCall{56, 0, kMaskShift}, KeyCall{56, 0, 0}));
  EXPECT_THAT(heldSeen_, ElementsAre(0x01u, 0u));
  EXPECT_THAT(engine_.keyUps, IsEmpty()) << "modifier releases never reach onKeyUp";
}

TEST_F(KeyboardHookTest, LettersCarryTheirCharacterAndHeldMasks) {
  down(0xA1, 0x36);  // right Shift
  down(0x47, 0x22);
  up(0x47, 0x22);
  up(0xA1, 0x36);
  down(0xA2, 0x1D);  // Ctrl+C: the character ignores Ctrl
  down(0x43, 0x2E);
  // The extended flag makes no difference to this key: it is still key code 51 with character 127.
  down(0x08, 0x0E, kLlkhfExtended);  // Ctrl+Backspace
  EXPECT_THAT(calls_, ElementsAre(KeyCall{60, 0, kMaskShift}, KeyCall{5, U'G', kMaskShift},
                                  KeyCall{60, 0, 0}, KeyCall{59, 0, kMaskCtrl},
                                  KeyCall{8, U'c', kMaskCtrl}, KeyCall{51, 127, kMaskCtrl}));
  // Only G is released here; C and Backspace are left down, and the right Shift's release went to
  // keyDown as code 60 with no flags.
  EXPECT_THAT(engine_.keyUps, ElementsAre(5));
}

TEST_F(KeyboardHookTest, SysKeyMessagesCountAsKeyEvents) {
  send(hookmsg::kSysKeyDown, 0xA4, 0x38);  // left Alt
  send(hookmsg::kSysKeyDown, 0x73, 0x3E);  // F4
  send(hookmsg::kSysKeyUp, 0x73, 0x3E);
  send(hookmsg::kSysKeyUp, 0xA4, 0x38);
  // The test layout has no character for F4, so 0xF776 comes from the hook logic and not from
  // toUnicode.
  EXPECT_THAT(calls_, ElementsAre(KeyCall{58, 0, kMaskAlt}, KeyCall{118, 0xF776, kMaskAlt},
                                  KeyCall{58, 0, 0}));
  EXPECT_THAT(engine_.keyUps, ElementsAre(118));
}

TEST_F(KeyboardHookTest, AltGrControlPassesWithoutTheEngine) {
  // Windows sends a left Ctrl with scan code 0x21D before right Alt.
  EXPECT_FALSE(down(0xA2, kAltGrControlScanCode));
  EXPECT_FALSE(down(0xA5, 0x38, kLlkhfExtended));
  down(0x51, 0x10);
  // The layout must still see Ctrl and Alt together to find AltGr characters, although the engine
  // is told only of Alt. Q is the key whose translation sets this value.
  EXPECT_TRUE(UsLayout::sawAltGr);
  EXPECT_FALSE(up(0xA2, kAltGrControlScanCode));
  EXPECT_THAT(calls_, ElementsAre(KeyCall{61, 0, kMaskAlt}, KeyCall{12, U'q', kMaskAlt}));
  // 0x20 is right Alt alone: the Ctrl that came with AltGr was not recorded as held, either on its
  // press or on its release.
  EXPECT_EQ(held_.load(), 0x20u);
}

// Swallowing a press is the answer of keyDown, modifiers included, while swallowing a letter's
// release is the answer of onKeyUp.
TEST_F(KeyboardHookTest, SwallowAnswersAreReturned) {
  swallow_ = true;
  EXPECT_TRUE(down(0x41, 0x1E));
  EXPECT_TRUE(down(0xA0, 0x2A));
  engine_.swallowKeyUp = true;
  EXPECT_TRUE(up(0x41, 0x1E));
}

// While a correction runs the engine holds keys back but lets modifiers
// pass: a quick Win+E or Alt+F would reach the system as a lone tap of the
// modifier (the Start menu, the menu bar). That release is swallowed and
// sent again behind the masking key; a lone tap the user made still passes.
TEST_F(KeyboardHookTest, TheReleaseOfAnAltOrWinWhoseChordKeyWasHeldIsMasked) {
  // Replaces the handler from SetUp, so calls_ stays empty in this test. Ordinary keys are
  // swallowed and modifiers pass.
  engine_.keyDown = [](KeyCode k, KeyChar, KeyFlags) { return !isModifierKeycode(k); };
  engine_.swallowKeyUp = true;
  struct Case {
    const char* name;
    std::uint32_t vk;
    std::uint32_t scan;
    std::uint32_t flags;
  };
  const Case cases[] = {
      {"left Windows key", 0x5B, 0x5B, kLlkhfExtended},
      {"right Windows key", 0x5C, 0x5C, kLlkhfExtended},
      {"left Alt", 0xA4, 0x38, 0},
      {"right Alt", 0xA5, 0x38, kLlkhfExtended},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(down(c.vk, c.scan, c.flags));
    EXPECT_TRUE(down(0x45, 0x12));  // E, held back
    EXPECT_TRUE(up(0x45, 0x12));
    // The modifier is still down, so there is no release to send yet even though a key was held
    // back.
    EXPECT_EQ(hook_.takeMaskedRelease(), std::nullopt);
    EXPECT_TRUE(up(c.vk, c.scan, c.flags)) << "the release must not pass alone";
    // The virtual key is handed over once and then cleared; a second send would give the system a
    // release without a press.
    EXPECT_EQ(hook_.takeMaskedRelease(), std::optional<std::uint32_t>(c.vk));
    EXPECT_EQ(hook_.takeMaskedRelease(), std::nullopt) << "asked once";
    // The swallowed release still clears the mask, otherwise the next key would look like part of
    // a shortcut.
    EXPECT_EQ(held_.load(), 0u) << "the record knows the key is up";

    // A tap with nothing held in between is the user's own.
    EXPECT_FALSE(down(c.vk, c.scan, c.flags));
    // swallowKeyUp is still true, but a modifier's release is answered by keyDown, which lets it
    // pass. The key held back in the previous chord must not count for this new tap.
    EXPECT_FALSE(up(c.vk, c.scan, c.flags));
    EXPECT_EQ(hook_.takeMaskedRelease(), std::nullopt);
  }
  // Shift and Ctrl make no tap: their release passes.
  EXPECT_FALSE(down(0xA2, 0x1D));
  EXPECT_TRUE(down(0x45, 0x12));
  EXPECT_FALSE(up(0xA2, 0x1D));
  EXPECT_EQ(hook_.takeMaskedRelease(), std::nullopt);
}

// The marker alone keeps own input out, with or without the injected flag. Other injected input is
// kept out only while the program injects; a key typed at that moment lacks the flag and still
// reaches the engine.
TEST_F(KeyboardHookTest, OwnAndInjectedInput) {
  struct Case {
    const char* name;
    std::uintptr_t extra;
    std::uint32_t flags;
    bool injecting;
    bool reachesEngine;
  };
  const std::vector<Case> cases{
      {"own marker", kOwnInputMarker, kLlkhfInjected, false, false},
      {"own marker, not flagged injected", kOwnInputMarker, 0, false, false},
      {"other program's injected input", 0x1234, kLlkhfInjected, false, true},
      {"injected while the program injects", 0, kLlkhfInjected, true, false},
      {"typed while the program injects", 0, 0, true, true},
  };
  for (const Case& c : cases) {
    calls_.clear();
    // With the engine set to swallow, the return value tells whether it was asked at all: true if
    // the event reached it, false if it was passed by.
    swallow_ = true;
    const bool swallowed = send(hookmsg::kKeyDown, 0x41, 0x1E, c.flags, c.extra, c.injecting);
    EXPECT_EQ(swallowed, c.reachesEngine) << c.name;
    EXPECT_EQ(calls_.size(), c.reachesEngine ? 1u : 0u) << c.name;
  }
  // The program's own Shift neither reaches the engine nor counts as held.
  send(hookmsg::kKeyDown, 0xA0, 0x2A, kLlkhfInjected, kOwnInputMarker);
  EXPECT_EQ(held_.load(), 0u);
}

TEST_F(KeyboardHookTest, WithoutAnEngineEverythingPassesAndModifiersAreStillFollowed) {
  // The cast gives the null pointer an engine type, which a bare nullptr does not carry.
  const auto withoutEngine = [this](std::uint32_t message, std::uint32_t vk, std::uint32_t scan) {
    return hook_.handle(KeyboardHookEvent{message, vk, scan, 0, 0}, false,
                        static_cast<FakeEngine*>(nullptr));
  };
  swallow_ = true;
  EXPECT_FALSE(withoutEngine(hookmsg::kKeyDown, 0xA0, 0x2A));
  EXPECT_FALSE(withoutEngine(hookmsg::kKeyDown, 0x41, 0x1E));
  EXPECT_FALSE(withoutEngine(hookmsg::kKeyUp, 0x41, 0x1E));
  // Shift was pressed and not released, so its bit remains: the record is kept even when no engine
  // takes the events.
  EXPECT_EQ(held_.load(), 0x01u);
  EXPECT_TRUE(calls_.empty());
}

// A keyboard whose real state the test sets.
struct RealKeys {
  // Set before each reconcile; it is static because keyDown is a plain function without an object.
  static inline std::uint32_t down = 0;  // physmod bits
  static bool keyDown(std::uint32_t vk) {
    // Asks modifiersDown with a probe that is true for vk alone, which yields that key's bit, and
    // tests the bit against the chosen state. With down set to kLeftAlt, 0xA4 gives true and 0xA2
    // gives false.
    return (modifiersDown([vk](std::uint32_t asked) { return asked == vk; }) & down) != 0;
  }
};

// Reconciling drops recorded modifiers that the system says are up. Ctrl and Alt are recorded;
// with only Alt really down, Ctrl's bit goes, and with nothing down the mask becomes 0. The G that
// follows therefore carries no flags and is plain typing, not Ctrl+Alt+G.
TEST(KeyboardHookReconcile, KeysReleasedOutOfSightNoLongerMakeShortcuts) {
  constexpr KeyboardSystem kSystem{nullptr, UsLayout::toUnicode, RealKeys::keyDown};
  std::atomic<std::uint32_t> held{0};
  KeyboardHookLogic hook(kSystem, held);
  std::vector<KeyCall> calls;
  FakeEngine engine;
  engine.keyDown = [&](KeyCode k, KeyChar c, KeyFlags f) {
    calls.emplace_back(k, c, f);
    return false;
  };
  const auto press = [&](std::uint32_t vk, std::uint32_t scan) {
    hook.handle(KeyboardHookEvent{hookmsg::kKeyDown, vk, scan, 0, 0}, false, &engine);
  };
  press(0xA2, 0x1D);  // Ctrl+Alt+Del: the releases go to the secure desktop
  press(0xA4, 0x38);
  RealKeys::down = physmod::kLeftAlt;  // the user still holds Alt
  hook.reconcileModifiers();
  EXPECT_EQ(held.load(), physmod::kLeftAlt);
  RealKeys::down = 0;
  hook.reconcileModifiers();
  EXPECT_EQ(held.load(), 0U);
  press(0x47, 0x22);
  EXPECT_EQ(calls.back(), (KeyCall{5, U'g', 0}));

  // Without the system's answer the record stays as the events left it.
  KeyboardHookLogic blind(kUsLayout, held);
  blind.handle(KeyboardHookEvent{hookmsg::kKeyDown, 0xA2, 0x1D, 0, 0}, false, &engine);
  blind.reconcileModifiers();
  // The mask was 0 before this press, so the Ctrl bit comes from the event alone and survives the
  // reconcile.
  EXPECT_EQ(held.load(), physmod::kLeftCtrl);
}

// Type 0 means the message is not passed on, as for moves (0x200), the horizontal wheel (0x20E)
// and double clicks (0x203). The middle and the extra buttons share types: 0x207 and 0x20B both
// give 25, 0x208 and 0x20C both give 26.
TEST(MouseEventMapping, ButtonsAndWheelOnly) {
  const std::vector<std::pair<std::uint32_t, std::int64_t>> cases{
      {0x201, 1},  {0x202, 2},  {0x204, 3},  {0x205, 4}, {0x207, 25}, {0x20B, 25},
      {0x208, 26}, {0x20C, 26}, {0x20A, 22}, {0x200, 0}, {0x20E, 0},  {0x203, 0},
  };
  for (const auto& [message, type] : cases) {
    EXPECT_EQ(mapWindowsMouseEvent(message), type) << std::hex << message;
  }
}

class MouseHookTest : public ::testing::Test {
 protected:
  MouseSlotTable slots_;
  std::atomic<bool> gate_{false};
  FakeEngine engine_;

  // Returns whether the event was held back. The x position serves as a label by which a test
  // recognises its event in a slot.
  bool click(std::uint32_t message = hookmsg::kLeftButtonDown, std::int32_t x = 10,
             std::uintptr_t extra = 0) {
    MouseHookEvent event;
    event.x = x;
    event.extraInfo = extra;
    return handleMouseHookEvent(slots_, gate_, &engine_, event, message);
  }
};

TEST_F(MouseHookTest, HeldEventStaysInItsSlotUntilReleased) {
  EXPECT_TRUE(click(hookmsg::kRightButtonDown, 42));
  ASSERT_EQ(engine_.mouseEvents.size(), 1u);
  const auto [token, type] = engine_.mouseEvents[0];
  // The upper 32 bits hold the slot's generation and the lower 32 the slot index plus one, so slot
  // 0 in its first use gives 0x100000001. The added one keeps a real token from being 0.
  EXPECT_EQ(token, (std::uint64_t{1} << 32) | 1u) << "generation 1, slot 0";
  EXPECT_EQ(type, mouse::kRightDown);
  const std::optional<CapturedMouse> captured = slots_.captured(token);
  ASSERT_TRUE(captured.has_value());
  EXPECT_EQ(captured->hookEvent.x, 42);
  EXPECT_EQ(captured->hookMessage, hookmsg::kRightButtonDown);

  slots_.release(token);
  EXPECT_EQ(slots_.captured(token), std::nullopt);
}

// The slot is claimed before the engine is asked, since the engine needs the token. When it
// declines, the slot must be given back, or passed events would fill the table.
TEST_F(MouseHookTest, EventTheEngineDoesNotHoldFreesItsSlot) {
  engine_.holdMouse = false;
  EXPECT_FALSE(click());
  EXPECT_EQ(slots_.captured(engine_.mouseEvents[0].first), std::nullopt);
}

TEST_F(MouseHookTest, OwnInputUnmappedMessagesAndNoEngineAreNotCaptured) {
  EXPECT_FALSE(click(hookmsg::kLeftButtonDown, 0, kOwnInputMarker));
  EXPECT_FALSE(click(hookmsg::kMouseMove));
  EXPECT_FALSE(click(hookmsg::kMouseHorizontalWheel));
  EXPECT_THAT(engine_.mouseEvents, IsEmpty());
  EXPECT_FALSE(handleMouseHookEvent(slots_, gate_, static_cast<FakeEngine*>(nullptr),
                                    MouseHookEvent{}, hookmsg::kLeftButtonDown));
  // No slot was used up by any of them.
  EXPECT_TRUE(click());
  // A low half of 1 is slot 0. The search moves on after each claim, so even a slot claimed and
  // freed again would have shown here as a higher number.
  EXPECT_EQ(engine_.mouseEvents[0].first & 0xFFFFFFFFu, 1u);
}

TEST_F(MouseHookTest, FullTablePassesTheEventUncaptured) {
  // The engine holds each of these clicks and none is released, so the table ends up full.
  for (std::size_t i = 0; i < MouseSlotTable::kSlots; ++i) ASSERT_TRUE(click());
  engine_.mouseEvents.clear();

  EXPECT_FALSE(click(hookmsg::kLeftButtonDown));
  // Token 0 marks an event without a slot. The engine still learns of the click, but it passes
  // although holdMouse is true, because nothing was stored that could be sent again later.
  EXPECT_THAT(engine_.mouseEvents, ElementsAre(std::pair<std::uint64_t, std::int64_t>{0, 1}));
  EXPECT_EQ(engine_.invalidations, 0);

  // With the gate set, an event that finds no slot is not shown to the engine; its context is
  // invalidated once instead.
  gate_ = true;
  engine_.mouseEvents.clear();
  EXPECT_FALSE(click(hookmsg::kLeftButtonUp));
  EXPECT_THAT(engine_.mouseEvents, IsEmpty());
  EXPECT_EQ(engine_.invalidations, 1);
}

TEST_F(MouseHookTest, StaleTokenTouchesNothingAfterTheSlotIsReused) {
  ASSERT_TRUE(click(hookmsg::kLeftButtonDown, 1));
  const std::uint64_t first = engine_.mouseEvents.back().first;
  slots_.release(first);
  // The search moves on: slot 0 is claimed again only after a full round.
  for (std::size_t i = 1; i < MouseSlotTable::kSlots; ++i) ASSERT_TRUE(click());
  ASSERT_TRUE(click(hookmsg::kLeftButtonDown, 2));
  const std::uint64_t second = engine_.mouseEvents.back().first;
  // The same low half as the first token, with the generation raised from 1 to 2; that difference
  // is all that tells the two apart.
  ASSERT_EQ(second, (std::uint64_t{2} << 32) | 1u) << "slot 0, second generation";

  // The old token must neither free nor read the slot, which now belongs to the second click,
  // recognised by its x of 2.
  slots_.release(first);
  EXPECT_EQ(slots_.captured(first), std::nullopt);
  ASSERT_TRUE(slots_.captured(second).has_value());
  EXPECT_EQ(slots_.captured(second)->hookEvent.x, 2);
}

TEST(MouseSlotTable, TokensOutOfRangeAreIgnored) {
  MouseSlotTable slots;
  const std::uint64_t token = slots.claim(MouseHookEvent{}, hookmsg::kLeftButtonDown);
  // Keeps the upper half, so the bad tokens below carry a valid generation and can be refused only
  // for their low half. 257 would mean index 256, past the end, and a low half of 0 would mean an
  // index below zero.
  const std::uint64_t generation = token & ~std::uint64_t{0xFFFFFFFF};
  for (const std::uint64_t bad : {std::uint64_t{0}, generation | 257u, generation}) {
    slots.release(bad);
    EXPECT_EQ(slots.captured(bad), std::nullopt);
  }
  EXPECT_TRUE(slots.captured(token).has_value());
}

// A release racing with claims on other threads never frees a live claim.
TEST(MouseSlotTable, LateReleasesNeverFreeNewClaim) {
  MouseSlotTable slots;
  std::vector<std::uint64_t> old;
  for (int i = 0; i < 256; ++i) old.push_back(slots.claim(MouseHookEvent{}, 0x201));
  // From here on each token in old is stale, and the claims below reuse the same slots under newer
  // generations.
  for (const std::uint64_t t : old) slots.release(t);
  std::atomic<bool> go{false};
  std::thread late([&] {
    while (!go.load()) std::this_thread::yield();
    // Many rounds make it likely that stale releases overlap the claims on the main thread,
    // including the moment when a slot changes hands.
    for (int round = 0; round < 50; ++round) {
      for (const std::uint64_t t : old) slots.release(t);
    }
  });
  std::vector<std::uint64_t> fresh;
  go = true;
  for (int i = 0; i < 256; ++i) fresh.push_back(slots.claim(MouseHookEvent{}, 0x201));
  late.join();
  for (const std::uint64_t t : fresh) EXPECT_TRUE(slots.captured(t).has_value());
}

TEST(HookStarter, StartsOnceHoweverManyAsk) {
  constexpr int kThreads = 4;
  std::mutex mu;
  std::condition_variable changed;
  int arrived = 0;
  int starts = 0;
  std::vector<bool> trayStates;
  HookStarter starter(
      [&] {
        // The lock is given up while waiting, so the other threads can count themselves in
        // arrived. Starting with notify_all wakes a first start that is waiting for a second.
        std::unique_lock lock(mu);
        ++starts;
        changed.notify_all();
        // The first start waits until every thread has asked, so that they
        // all ask while it runs; were the start not guarded, the others
        // would come in here too, which it waits a moment for.
        changed.wait(lock, [&] { return arrived == kThreads; });
        // On a good run this waits the full 200 ms, since no second start comes; it ends early
        // only when one does.
        changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return starts > 1; });
        // A default Error means success: failed() is false for it.
        return Error();
      },
      [&](bool ready) {
        std::lock_guard lock(mu);
        trayStates.push_back(ready);
      });
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      {
        std::lock_guard lock(mu);
        // The lock covers the count alone. Held across ensureKeyboardHook, it would block the
        // start function, which takes the same mutex.
        ++arrived;
        changed.notify_all();
      }
      EXPECT_FALSE(starter.ensureKeyboardHook().failed());
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_FALSE(starter.ensureKeyboardHook().failed());
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(starter.ready());
  // The tray is told once, by the start itself; the callers that waited and the later call add no
  // notice.
  EXPECT_THAT(trayStates, ElementsAre(true));
}

TEST(HookStarter, LostHooksAreNotReadyAndAreNotStartedAgain) {
  int starts = 0;
  // The comma operator counts the start and then returns success. The empty second argument means
  // no tray notice is wanted.
  HookStarter starter([&] { return ++starts, Error(); }, {});
  // Nothing started yet: a loss changes nothing to tell.
  EXPECT_FALSE(starter.markLost(true));
  // markLost returns true only when readiness changes, so a caller can tell the tray on true and
  // stay quiet otherwise.
  EXPECT_FALSE(starter.markLost(false));
  ASSERT_FALSE(starter.ensureKeyboardHook().failed());
  ASSERT_TRUE(starter.ready());

  // The watchdog could not install them again: the tray must not show
  // "working", and the hook thread stays the one that tries again.
  EXPECT_TRUE(starter.markLost(true));
  EXPECT_FALSE(starter.ready());
  EXPECT_FALSE(starter.markLost(true));
  // A lost hook still counts as started: the call reports success and starts nothing, while
  // ready() stays false until markLost(false).
  EXPECT_FALSE(starter.ensureKeyboardHook().failed());
  EXPECT_EQ(starts, 1);
  EXPECT_FALSE(starter.ready());
  EXPECT_TRUE(starter.markLost(false));
  EXPECT_TRUE(starter.ready());
}

// A failed start is not remembered as started: the first call returns its error and the next one
// tries again. The tray hears of both results, false and then true.
TEST(HookStarter, FailureIsReportedAndRetriedNextTime) {
  int starts = 0;
  std::vector<bool> trayStates;
  HookStarter starter(
      [&] { return ++starts == 1 ? Error("SetWindowsHookExW(WH_KEYBOARD_LL) failed") : Error(); },
      [&](bool ready) { trayStates.push_back(ready); });
  const Error first = starter.ensureKeyboardHook();
  EXPECT_EQ(first.text(), "SetWindowsHookExW(WH_KEYBOARD_LL) failed");
  EXPECT_FALSE(starter.ready());
  EXPECT_FALSE(starter.ensureKeyboardHook().failed());
  EXPECT_TRUE(starter.ready());
  EXPECT_THAT(trayStates, ElementsAre(false, true));
}

// Collects log lines for as long as it lives. The sink holds a pointer to this object, so copying
// is ruled out and the destructor removes the sink before lines is gone.
class LogCapture {
 public:
  LogCapture() {
    logging::setSink([this](std::string_view line) { lines.emplace_back(line); });
  }
  ~LogCapture() { logging::setSink({}); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::vector<std::string> lines;
};

TEST(HookRetryLoop, RetriesEveryIntervalUntilTheHooksRun) {
  int starts = 0;
  HookStarter starter([&] { return ++starts < 3 ? Error("boom") : Error(); }, {});
  std::vector<std::chrono::milliseconds> sleeps;
  LogCapture log;
  runHookRetryLoop(starter, [&](std::chrono::milliseconds d) { sleeps.push_back(d); });
  EXPECT_EQ(starts, 3);
  // Three sleeps for three starts: the loop waits before each attempt, the first included.
  EXPECT_THAT(sleeps, ElementsAre(kHookRetryInterval, kHookRetryInterval, kHookRetryInterval));
  ASSERT_EQ(log.lines.size(), 3u);
  // EndsWith leaves the start of the line open, so the test does not depend on what the logger
  // puts before the message.
  EXPECT_THAT(log.lines[0], EndsWith(" Keyboard hook still not ready: boom\n"));
  EXPECT_THAT(log.lines[1], EndsWith(" Keyboard hook still not ready: boom\n"));
  EXPECT_THAT(log.lines[2], EndsWith(" Keyboard hook started on retry — Tavo ready\n"));
}

// The sleep plays the other caller: the hooks are started while the loop waits. The loop must look
// at the state again after sleeping, or it would log a retry that was not its own.
TEST(HookRetryLoop, EndsSilentlyWhenSomeoneElseStartedTheHooks) {
  int starts = 0;
  HookStarter starter([&] { return ++starts, Error(); }, {});
  LogCapture log;
  runHookRetryLoop(starter, [&](std::chrono::milliseconds) { (void)starter.ensureKeyboardHook(); });
  EXPECT_EQ(starts, 1);
  EXPECT_THAT(log.lines, IsEmpty());
}

TEST(HookRetryLoop, FailureEscapingTheLoopIsLoggedAndEndsIt) {
  // The return type must be written out, since a lambda that only throws would otherwise be
  // deduced as returning void.
  HookStarter starter([]() -> Error { throw std::runtime_error("bad start"); }, {});
  LogCapture log;
  // The exception must not leave this call: thrown out of a thread's function, it would end the
  // whole process. One log line and a normal return also show that there is no further attempt.
  runHookRetryLoop(starter, [](std::chrono::milliseconds) {});
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_THAT(log.lines[0], EndsWith(" PANIC in keyboard hook retry: bad start\n"));
}

}  // namespace
}  // namespace tavo::win
