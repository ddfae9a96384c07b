#include "engine/injection.h"

namespace tavo {

std::mutex& injectMu() {
  static std::mutex mu;
  return mu;
}

std::atomic<bool> injecting{false};

}  // namespace tavo
