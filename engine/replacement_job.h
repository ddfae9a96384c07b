// A correction as the typing core decides it and the worker performs it:
// what to erase, what to type, the ending key it swallowed, and what taking
// it back learns.
#pragma once

#include <cstdint>
#include <string>

#include "engine/key_event.h"

namespace tavo {

inline namespace engine {

enum class ReplacementJobKind : std::uint8_t { replace, undo, selection };

struct ReplacementJob {
  std::int64_t deleteChars = 0;  // code points to erase before the caret
  std::string text;              // what to type after erasing
  char32_t boundary = 0;         // the swallowed ending key's character; 10 = Enter; 0 = none
  KeyCode keycode = 0;           // the swallowed Enter key (boundary 10 only)
  KeyFlags flags = 0;
  std::string word;     // the word as typed
  std::string learned;  // what undo or a retype learns; empty = word
  std::string app;      // the program in front at decision time; empty = do not check
  ReplacementJobKind kind = ReplacementJobKind::replace;
  // The word was typed with Caps Lock left on: switch it off once replaced.
  bool capsLockOff = false;
  // An undo of a correction that switched Caps Lock off: switch it on again.
  bool capsLockOn = false;
  // Taking the correction back learns the word (a phrase learns nothing).
  bool learns = true;
  // The context generation when the word left the buffer (or the shortcut
  // arrived): a context discarded any time after that makes the job stale.
  std::uint64_t generation = 0;
};

// A job that swallowed a key it must type itself (or have typed for it).
inline bool ownsEndingKey(const ReplacementJob& job) {
  return job.kind == ReplacementJobKind::replace && job.boundary != 0;
}

}  // namespace engine
}  // namespace tavo
