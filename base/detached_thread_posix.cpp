#include <system_error>
#include <thread>
#include <utility>

#include "base/callback_guard.h"
#include "base/detached_thread.h"

namespace tavo {

Error startDetachedThread(std::function<void()> work) {
  try {
    std::thread([work = std::move(work)] {
      // Nothing may leave the thread; work reports its own failures, and
      // one it did not foresee is logged.
      guardCallback("detached thread", [&] { work(); });
    }).detach();
  } catch (const std::system_error& e) {
    return Error(std::string("start thread: ") + e.what());
  }
  return {};
}

}  // namespace tavo
