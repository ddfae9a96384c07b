#include "engine/injection.h"

namespace tavo {

inline namespace engine {

std::mutex& injectMu() {
  static std::mutex mu;
  return mu;
}

std::atomic<bool> injecting{false};

}  // namespace engine
}  // namespace tavo
