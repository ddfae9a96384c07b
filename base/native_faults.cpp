/*
 * One process-wide pointer decides whether file calls meet a made-up failure and whether a retry
 * really sleeps; while it is null, calls run normally.
 */
#include <atomic>
#include <thread>

#include "base/native_file.h"

namespace tavo::fileutil::native {

namespace {
std::atomic<FaultInjector*> installed{nullptr};
}  // namespace

void setFaultInjector(FaultInjector* injector) {
  // Pairs with the acquire loads below, so a thread that sees the pointer also sees the injector's
  // finished construction.
  installed.store(injector, std::memory_order_release);
}

std::optional<Fault> injectedFault(FileOp op, const std::filesystem::path& path) {
  FaultInjector* injector = installed.load(std::memory_order_acquire);
  if (injector == nullptr) return std::nullopt;
  return injector->fault(op, path);
}

void pauseBeforeRetry(std::chrono::milliseconds delay) {
  if (FaultInjector* injector = installed.load(std::memory_order_acquire)) {
    injector->pause(delay);
    return;
  }
  std::this_thread::sleep_for(delay);
}

}  // namespace tavo::fileutil::native
