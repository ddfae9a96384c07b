// The memory of the last automatic correction, kept for a few seconds so the
// undo shortcut can put back the word as it was typed.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/clock.h"

namespace tavo {

inline namespace engine {

struct UndoSnapshot {
  std::string original;      // the word as typed before the correction
  std::string tail;          // the ending character the correction retyped, if not part of the word
  std::string replaced;      // what the correction typed, ending character included
  std::string app;           // application in which the correction happened
  std::string learned;       // what taking it back learns; empty = original
  bool learns = true;        // taking it back learns (a phrase learns nothing)
  bool capsLockOff = false;  // the correction switched Caps Lock off
  bool ok = false;           // there is something to undo
};

class UndoState {
 public:
  static constexpr std::chrono::milliseconds kValidFor{5000};

  explicit UndoState(ClockFn now = wallClockNow);

  UndoState(const UndoState&) = delete;
  UndoState& operator=(const UndoState&) = delete;

  void saveForApp(std::string_view original, std::string_view tail, std::string_view replaced,
                  std::string_view app, std::string_view learned = {}, bool learns = true,
                  bool capsLockOff = false);
  // The remembered correction while it is still valid; changes nothing.
  UndoSnapshot peekWithApp() const;
  // Forgets the correction only if all three values match what is remembered.
  void consumeIfMatches(std::string_view original, std::string_view replaced, std::string_view app);
  void reset();
  // Anything typed after a correction makes it impossible to undo.
  void clearOriginal();

 private:
  void forgetLocked();

  mutable std::mutex mu_;
  std::string original_;
  std::string tail_;
  std::string replaced_;
  std::string app_;
  std::string learned_;
  bool learns_ = true;
  bool capsLockOff_ = false;
  TimePoint timestamp_{};
  ClockFn now_;
};

}  // namespace engine
}  // namespace tavo
