// What the low-level keyboard and mouse hooks decide, apart from the system
// calls that install them: the modifier record and the key events handed to
// the engine, the table of captured mouse events with its generation
// tokens, the one-time start of the hooks and the background retry. The
// Windows hook procedures (hook_windows.cpp) translate the system's records
// into the plain ones below and act on the answers.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "base/window_messages.h"
#include "engine/input_sink.h"
#include "engine/key_event.h"
#include "win/winkeys.h"

namespace tavo::win {

// Written into the extra information of every input record the program
// sends; both hooks let events carrying it pass untouched.
inline constexpr std::uintptr_t kOwnInputMarker = 0x5441564F;  // "TAVO"

// The hooks' messages are the window messages of winuser.h.
namespace hookmsg = winmsg;

inline constexpr std::uint32_t kLlkhfExtended = 0x01;
inline constexpr std::uint32_t kLlkhfInjected = 0x10;

// KBDLLHOOKSTRUCT and the message it came with.
struct KeyboardHookEvent {
  std::uint32_t message = 0;
  std::uint32_t vkCode = 0;
  std::uint32_t scanCode = 0;
  std::uint32_t flags = 0;
  std::uintptr_t extraInfo = 0;
};

// The keyboard hook's own state and decision; lives on the hook thread.
class KeyboardHookLogic {
 public:
  KeyboardHookLogic(const KeyboardSystem& system, std::atomic<std::uint32_t>& heldModifiers)
      : system_(system), heldModifiers_(heldModifiers) {}

  // True = swallow the event; false = pass it on. engine may be null (not
  // started yet, or withdrawn): every event passes then, while the modifier
  // record still follows the keys.
  template <class Engine>
  bool handle(const KeyboardHookEvent& e, bool injectingNow, Engine* engine);

  const ModState& mods() const { return mods_; }
  // Asks the system which modifiers are really down and takes its word over
  // the events seen; publishes the result. Hook thread only.
  void reconcileModifiers();
  // After handle swallowed the release of an Alt or Windows key whose chord
  // key the engine held back (a correction was running): the side-specific
  // virtual key to release in its place, behind the masking key, so that
  // the system sees no lone tap. Asked once.
  std::optional<std::uint32_t> takeMaskedRelease() { return std::exchange(maskedRelease_, {}); }

 private:
  const KeyboardSystem& system_;
  std::atomic<std::uint32_t>& heldModifiers_;
  ModState mods_;
  // The Alt and Windows keys (physmod bits) that were down when the engine
  // swallowed a key: their release alone would be a tap.
  std::uint32_t chordSwallowed_ = 0;
  std::optional<std::uint32_t> maskedRelease_;
};

// The physmod bit of a side-specific Alt or Windows key; 0 for the others.
constexpr std::uint32_t tapModifierBit(std::uint32_t sideVk) {
  switch (sideVk) {
    case vk::kLeftMenu:
      return physmod::kLeftAlt;
    case vk::kRightMenu:
      return physmod::kRightAlt;
    case vk::kLeftWin:
      return physmod::kLeftWin;
    case vk::kRightWin:
      return physmod::kRightWin;
    default:
      return 0;
  }
}

// MSLLHOOKSTRUCT as captured.
struct MouseHookEvent {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t mouseData = 0;
  std::uint32_t flags = 0;
  std::uint32_t time = 0;
  std::uintptr_t extraInfo = 0;
};

// The engine's mouse event type of a hook message; 0 for messages that are
// not reported (movement, horizontal wheel).
std::int64_t mapWindowsMouseEvent(std::uint32_t message);

struct CapturedMouse {
  MouseHookEvent hookEvent;
  std::uint32_t hookMessage = 0;
};

// A token names one claim of one slot: the slot's generation after the
// claim in the high 32 bits, the slot index plus 1 in the low 32 bits.
// Token 0 is "not captured"; a token whose generation no longer matches
// its slot is stale and changes nothing.
class MouseSlotTable {
 public:
  static constexpr std::size_t kSlots = 256;

  // Claims a free slot for the event, searching from where the last claim
  // left off; 0 when every slot is in use. Hook thread only.
  std::uint64_t claim(const MouseHookEvent& event, std::uint32_t message);
  // Frees the slot of a current token; does nothing for token 0, an index
  // out of range or a stale token. Any thread.
  void release(std::uint64_t token);
  // The captured event of a current token whose slot is still in use.
  std::optional<CapturedMouse> captured(std::uint64_t token) const;

 private:
  // The slot's generation (incremented by every claim) and its in-use flag
  // live in one atomic word, so that a late release of an old token can
  // never free a claim that is just being made.
  struct Slot {
    CapturedMouse event;
    std::atomic<std::uint64_t> state{0};  // slotGeneration << 32 | inUse
  };
  // The slot a token names, or null for token 0 or an index out of range.
  const Slot* slotOf(std::uint64_t token) const;
  Slot* slotOf(std::uint64_t token);

  std::array<Slot, kSlots> slots_;
  std::uint32_t mouseSlotNext_ = 0;
};

std::uint64_t makeMouseToken(std::uint32_t generation, std::size_t index);

// The mouse hook's decision for one event whose nCode is not negative:
// true = swallow (the event is held in its slot until replayed or released).
// engine may be null.
template <class Engine>
bool handleMouseHookEvent(MouseSlotTable& slots, const std::atomic<bool>& mouseGateState,
                          Engine* engine, const MouseHookEvent& event, std::uint32_t message);

// The program state of the hook procedures, the foreground observer and
// the input synthesis. Windows calls those procedures without a user
// pointer, so this one object is how they reach the engine and each other;
// start-up attaches the engine it owns and withdraws it before it goes.
struct HookState {
  // The one route from the hooks to the engine; null lets every event pass.
  std::atomic<InputSink*> engine{nullptr};
  MouseSlotTable mouseSlots;
  // A correction is in flight (set through the engine's mouseGate).
  std::atomic<bool> mouseGateState{false};
  // PhysicalMods of the keyboard hook's record.
  std::atomic<std::uint32_t> heldModifiers{0};
  // The record may hold keys released out of the hook's sight (session
  // unlocked, desktop switched, or a restore found a key up): the hook
  // reconciles it before its next event.
  std::atomic<bool> modifiersStale{false};
};
HookState& hookState();

// Starts the hooks at most once, however many threads ask.
class HookStarter {
 public:
  using StartFn = std::function<Error()>;
  HookStarter(StartFn startHook, std::function<void(bool hookReady)> setTrayState);

  // No error once the hooks run; the start's error otherwise. Once
  // started, the hook thread itself installs lost hooks again.
  Error ensureKeyboardHook();
  // The hooks were started and are not lost: what the tray shows.
  bool ready() const { return hookReady_.load() == 1 && !lost_.load(); }
  bool started() const { return hookReady_.load() == 1; }
  // The hook thread found its hooks lost and could not install them again
  // (true), or has installed them again (false). true when that changes
  // what ready() answers; the caller then tells the tray, away from the
  // hook thread.
  bool markLost(bool lost) { return lost_.exchange(lost) != lost && started(); }

 private:
  StartFn startHook_;
  std::function<void(bool)> setTrayState_;
  std::atomic<int> hookReady_{0};
  std::atomic<bool> lost_{false};
  std::mutex hookStartMu_;
};

inline constexpr std::chrono::milliseconds kHookRetryInterval{2000};

// The retry thread's work: every interval, until the hooks run, try again
// and log how it went. Never throws.
void runHookRetryLoop(HookStarter& starter,
                      const std::function<void(std::chrono::milliseconds)>& sleep);

// ---------------------------------------------------------------------------

template <class Engine>
bool KeyboardHookLogic::handle(const KeyboardHookEvent& e, bool injectingNow, Engine* engine) {
  if (e.extraInfo == kOwnInputMarker) return false;
  if ((e.flags & kLlkhfInjected) != 0 && injectingNow) return false;
  const bool down = e.message == hookmsg::kKeyDown || e.message == hookmsg::kSysKeyDown;
  const bool up = e.message == hookmsg::kKeyUp || e.message == hookmsg::kSysKeyUp;
  if (!down && !up) return false;
  const bool extended = (e.flags & kLlkhfExtended) != 0;
  const KeyCode k = vkToKeyCode(e.vkCode, e.scanCode, extended);

  if (isModVk(e.vkCode)) {
    const bool ignore = mods_.apply(e.vkCode, e.scanCode, extended, down);
    heldModifiers_.store(mods_.physicalMods());
    const std::uint32_t sideVk = sideModVk(e.vkCode, e.scanCode, extended);
    const std::uint32_t tapBit = tapModifierBit(sideVk);
    // The key of the chord was held back while this modifier passes at
    // once: its release goes out again behind the masking key.
    const bool masked = up && (chordSwallowed_ & tapBit) != 0;
    chordSwallowed_ &= ~tapBit;
    if (masked) maskedRelease_ = sideVk;
    if (ignore || engine == nullptr) return masked;
    return engine->onKeyEvent(k, 0, mods_.flags()) || masked;
  }
  if (engine == nullptr) return false;
  if (up) return engine->onKeyUp(k);
  const KeyChar c = navCharFromVk(e.vkCode, e.scanCode, k, mods_, system_);
  const bool swallowed = engine->onKeyEvent(k, c, mods_.flags());
  if (swallowed) chordSwallowed_ |= mods_.physicalMods() & (physmod::kAnyAlt | physmod::kAnyWin);
  return swallowed;
}

template <class Engine>
bool handleMouseHookEvent(MouseSlotTable& slots, const std::atomic<bool>& mouseGateState,
                          Engine* engine, const MouseHookEvent& event, std::uint32_t message) {
  if (event.extraInfo == kOwnInputMarker) return false;
  const std::int64_t type = mapWindowsMouseEvent(message);
  if (type == 0 || engine == nullptr) return false;
  const std::uint64_t token = slots.claim(event, message);
  if (token == 0) {
    // Every slot holds an event: this one passes uncaptured.
    if (mouseGateState.load()) {
      engine->invalidateContext();
    } else {
      (void)engine->onMouseEvent(0, type);
    }
    return false;
  }
  if (engine->onMouseEvent(token, type)) return true;
  slots.release(token);
  return false;
}

}  // namespace tavo::win
