/*
 * Holds the parts of the hook logic that need no template: modifier reconciliation, mouse message
 * mapping, the captured-event slots and the start of the hooks. A mouse event claims a slot and
 * travels as a token; captured and release accept that token only while its claim holds.
 * HookStarter serialises starting, and the retry loop calls it until the hooks run.
 */
#include "win/hook.h"

#include <thread>
#include <utility>

#include "base/callback_guard.h"
#include "base/logging.h"

namespace tavo::win {

void KeyboardHookLogic::reconcileModifiers() {
  // With no way to ask the system, the record built from events stands.
  if (system_.keyDown == nullptr) return;
  mods_.reconcile(modifiersDown(system_.keyDown));
  heldModifiers_.store(mods_.physicalMods());
}

std::int64_t mapWindowsMouseEvent(std::uint32_t message) {
  switch (message) {
    case hookmsg::kLeftButtonDown:
      return mouse::kLeftDown;
    case hookmsg::kLeftButtonUp:
      return mouse::kLeftUp;
    case hookmsg::kRightButtonDown:
      return mouse::kRightDown;
    case hookmsg::kRightButtonUp:
      return mouse::kRightUp;
    case hookmsg::kMiddleButtonDown:
    case hookmsg::kXbuttonDown:
      return mouse::kOtherDown;
    case hookmsg::kMiddleButtonUp:
    case hookmsg::kXbuttonUp:
      return mouse::kOtherUp;
    case hookmsg::kMouseWheel:
      return mouse::kWheel;
    default:
      // handleMouseHookEvent passes such an event on without claiming a slot.
      return 0;
  }
}

std::uint64_t makeMouseToken(std::uint32_t generation, std::size_t index) {
  // Generation 3 and index 5 give 0x0000000300000006. The added 1 keeps a token nonzero even when
  // the generation wraps to 0.
  return (static_cast<std::uint64_t>(generation) << 32) | static_cast<std::uint64_t>(index + 1);
}

namespace {

constexpr std::uint64_t kInUse = 1;

// The slot state a token stands for while its claim holds.
std::uint64_t claimedState(std::uint64_t token) {
  // Token 0x0000000300000006 gives 0x0000000300000001: the generation stays and the slot position
  // makes way for the in-use bit.
  return (token & ~std::uint64_t{0xFFFFFFFF}) | kInUse;
}

}  // namespace

const MouseSlotTable::Slot* MouseSlotTable::slotOf(std::uint64_t token) const {
  const std::uint64_t position = token & 0xFFFFFFFFu;
  if (position == 0 || position > kSlots) return nullptr;
  return &slots_[position - 1];
}

MouseSlotTable::Slot* MouseSlotTable::slotOf(std::uint64_t token) {
  return const_cast<Slot*>(std::as_const(*this).slotOf(token));
}

std::uint64_t MouseSlotTable::claim(const MouseHookEvent& event, std::uint32_t message) {
  for (std::size_t i = 0; i < kSlots; ++i) {
    const std::size_t index = (mouseSlotNext_ + i) % kSlots;
    Slot& slot = slots_[index];
    std::uint64_t state = slot.state.load();
    if ((state & kInUse) != 0) continue;
    const auto generation = static_cast<std::uint32_t>((state >> 32) + 1);
    const std::uint64_t token = makeMouseToken(generation, index);
    // If the state changed since it was loaded, the exchange fails and the search moves on to the
    // next slot.
    if (!slot.state.compare_exchange_strong(state, claimedState(token))) continue;
    // Nobody holds the new token yet, so nobody reads the event meanwhile.
    slot.event = CapturedMouse{event, message};
    // Starting past this slot puts off its reuse; after index 255 the search begins at 0.
    mouseSlotNext_ = static_cast<std::uint32_t>((index + 1) % kSlots);
    return token;
  }
  return 0;
}

void MouseSlotTable::release(std::uint64_t token) {
  Slot* slot = slotOf(token);
  if (slot == nullptr) return;
  std::uint64_t expected = claimedState(token);
  // Succeeds only if generation and in-use bit both match, so a second release changes nothing.
  // The generation stays in the word for the next claim to increment.
  slot->state.compare_exchange_strong(expected, expected & ~kInUse);
}

std::optional<CapturedMouse> MouseSlotTable::captured(std::uint64_t token) const {
  const Slot* slot = slotOf(token);
  if (slot == nullptr || slot->state.load() != claimedState(token)) return std::nullopt;
  return slot->event;
}

HookState& hookState() {
  static HookState state;
  return state;
}

HookStarter::HookStarter(StartFn startHook, std::function<void(bool hookReady)> setTrayState)
    : startHook_(std::move(startHook)), setTrayState_(std::move(setTrayState)) {}

Error HookStarter::ensureKeyboardHook() {
  if (started()) return {};
  std::lock_guard lock(hookStartMu_);
  // Another thread may have finished the start while this one waited for the mutex.
  if (started()) return {};
  Error failed = startHook_ ? startHook_() : Error("no hook to start");
  if (failed.failed()) {
    // The callback runs with hookStartMu_ held, so it must not call ensureKeyboardHook itself.
    if (setTrayState_) setTrayState_(false);
    return failed;
  }
  hookReady_.store(1);
  if (setTrayState_) setTrayState_(true);
  return {};
}

void runHookRetryLoop(HookStarter& starter,
                      const std::function<void(std::chrono::milliseconds)>& sleep) {
  // The guard surrounds the whole loop, so an exception ends the retries instead of skipping one
  // round.
  guardCallback("keyboard hook retry", [&] {
    for (;;) {
      sleep(kHookRetryInterval);
      // Another caller may have started the hooks during the sleep; that success isn't logged
      // here.
      if (starter.started()) return;
      const Error failed = starter.ensureKeyboardHook();
      if (!failed.failed()) {
        logging::log("Keyboard hook started on retry — Tavo ready");
        return;
      }
      logging::log("Keyboard hook still not ready: {}", failed.text());
    }
  });
}

}  // namespace tavo::win
