// Process-wide state of the program's own synthetic input: one injector at a
// time (the worker for a job, the replay of a held-back key, the selection
// conversion), and a flag that tells the keyboard hook to let injected
// events pass while the program itself is sending them.
#pragma once

#include <atomic>
#include <mutex>

namespace tavo {

inline namespace engine {

std::mutex& injectMu();
extern std::atomic<bool> injecting;

// Sets injecting for its lifetime, on every way out.
class InjectingScope {
 public:
  InjectingScope() { injecting.store(true); }
  ~InjectingScope() { injecting.store(false); }
  InjectingScope(const InjectingScope&) = delete;
  InjectingScope& operator=(const InjectingScope&) = delete;
};

}  // namespace engine
}  // namespace tavo
