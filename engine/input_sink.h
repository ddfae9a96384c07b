// What the keyboard and mouse hooks hand the typing engine: the one route
// from the system's input to the engine, so that the hook procedures know
// an interface and not the engine's other services.
#pragma once

#include <cstdint>

#include "engine/key_event.h"

namespace tavo {

inline namespace engine {

class InputSink {
 public:
  virtual ~InputSink() = default;

  // Key-down events and every modifier event; true = swallow.
  virtual bool onKeyEvent(KeyCode k, KeyChar c, KeyFlags f) = 0;
  // Key-up events of non-modifier keys; true = swallow.
  virtual bool onKeyUp(KeyCode k) = 0;
  // Button and wheel events; token 0 = not captured. true = held back.
  virtual bool onMouseEvent(std::uint64_t token, std::int64_t type) = 0;
  // The text around the caret is no longer the one typed (a click, a
  // program switch): forget the word being typed.
  virtual void invalidateContext() = 0;
};

}  // namespace engine
}  // namespace tavo
