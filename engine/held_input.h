// What is held back while a correction is in flight: the key and mouse
// events in arrival order, the keys whose key-up must be swallowed too, and
// where the replay has moved the focus. It decides when held input has
// waited too long and answers when it must next be looked at, so that a
// timed wait, not a poll, gives up on a stalled correction. It neither
// waits nor locks: the engine guards it with its held-input lock.
#pragma once

#include <bitset>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/clock.h"
#include "engine/key_event.h"

namespace tavo {

inline namespace engine {

enum class DeferredInputKind : std::uint8_t { key, mouse };

struct DeferredKey {
  KeyCode keycode = 0;
  KeyChar ch = 0;
  KeyFlags flags = 0;
  std::uint64_t window = 0;  // the window in front when the key arrived; 0 = unknown
  TimePoint at{};            // engine clock when the key arrived
  bool passthrough = false;  // a modifier event: it reached the system and is not re-posted
};

struct DeferredMouse {
  std::uint64_t token = 0;
  std::int64_t eventType = 0;
};

struct DeferredInput {
  DeferredInputKind kind = DeferredInputKind::key;
  TimePoint at{};  // engine clock when the event was held back
  DeferredKey key;
  DeferredMouse mouse;
};

class HeldInput {
 public:
  static constexpr std::size_t kInitialCapacity = 512;
  // Held-back input is given up on and delivered as typed once something is
  // held and a correction has run this long, the oldest held event has
  // waited this long, or this many events are waiting: the keyboard must not
  // look dead. A worker caught in the middle of typing gets twice the time.
  static constexpr std::chrono::milliseconds kTimeout{1000};
  static constexpr std::size_t kLimit = 300;
  // While a worker in the middle of typing keeps the release out, how soon
  // the release tries again.
  static constexpr std::chrono::milliseconds kRetryInterval{100};

  // The correction the worker is running, as far as the release is
  // concerned: none, or one not yet given up on, started at startedAt.
  struct RunningJob {
    bool running = false;
    TimePoint startedAt{};
  };

  // What releaseIfOverdue found.
  struct ReleaseCheck {
    // Overdue: every held event was moved to the caller's list and a
    // release is in progress until releaseDone.
    bool release = false;
    // When to look again; none while nothing held could become overdue.
    std::optional<TimePoint> next;
  };

  explicit HeldInput(std::size_t limit = kLimit);

  // A correction is in flight or held input waits for its replay: every
  // event is held back.
  bool busy() const { return busy_; }
  void setBusy(bool busy) { busy_ = busy; }

  // Holds an event back. True when the event may bring the release
  // nearer: the limit was passed, or it is the first swallowed one.
  bool hold(DeferredInput input);
  // Key-downs held back, whose key-ups are swallowed too.
  void markDown(KeyCode k) { down_.set(k); }
  // A key-down went through after all: its key-up must pass too.
  void markPassed(KeyCode k) { down_.reset(k); }
  // true when the key-up belongs to a held key-down (and is swallowed).
  bool takeKeyUp(KeyCode k);

  // The replay: the next held event, or none when drained (the list then
  // forgets what it held, keeping the room).
  std::optional<DeferredInput> takeNext();
  bool drained() const { return head_ >= held_.size(); }
  bool releasing() const { return releasing_; }

  // Gives up on held input that has waited too long (see kTimeout). With
  // injectionFree false a worker is in the middle of typing: only twice the
  // time gives up, and not by the count.
  ReleaseCheck releaseIfOverdue(TimePoint now, RunningJob job, bool injectionFree,
                                std::vector<DeferredInput>& out);
  // Events held during a release's delivery; false when none remain, which
  // ends the release.
  bool takeMoreReleased(std::vector<DeferredInput>& out);
  // The release asked for by the count, at once.
  bool releaseRequested() const { return releaseRequested_; }

  // Where the replay has moved the focus: keys held back for window from
  // now go to window to.
  bool targetChanged(const DeferredKey& key, std::uint64_t inFront) const;
  void noteReplayedFocus(std::uint64_t before, std::uint64_t after);
  // A replayed key may have moved the focus within the window (Tab, Enter,
  // Escape, a shortcut): the next held key waits for the judgement of where
  // it went. When none came in time, the held keys may belong to a password
  // field, so the rest go out as typed. Both are forgotten once drained.
  bool focusMoved = false;
  bool focusUnknown = false;

  // For tests: the room the held events are kept in.
  const std::vector<DeferredInput>& room() const { return held_; }

 private:
  // The first held event the user waits for (modifiers reached the system).
  std::optional<TimePoint> oldestSwallowed() const;
  void takeAll(std::vector<DeferredInput>& out);
  void forget();

  const std::size_t limit_;
  bool busy_ = false;
  std::vector<DeferredInput> held_;
  std::size_t head_ = 0;  // entries before it were taken by the replay
  std::bitset<65536> down_;
  struct FocusFollow {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
  };
  std::vector<FocusFollow> focusFollow_;
  bool releasing_ = false;  // a release is delivering; the replay stays out
  bool releaseRequested_ = false;
};

// Keys held back may have been typed into a password field: their
// characters do not stay behind in a list once delivered.
void wipeKeys(std::vector<DeferredInput>& inputs);

}  // namespace engine
}  // namespace tavo
