/*
 * Keeps one exit hook for the whole process under a reader-writer lock and runs the exit steps in
 * order: worker, hook, metrics.
 */
#include "engine/quit.h"

#include <mutex>
#include <shared_mutex>
#include <utility>

#include "engine/app.h"
#include "settings/metrics.h"
#include "tray/onboarding.h"

namespace tavo {

namespace {

struct ExitHookSlot {
  std::shared_mutex mu;
  std::function<void()> hook;
};

ExitHookSlot& exitHookSlot() {
  static ExitHookSlot slot;
  return slot;
}

}  // namespace

void setBeforeExitHook(std::function<void()> hook) {
  ExitHookSlot& slot = exitHookSlot();
  std::unique_lock lock(slot.mu);
  slot.hook = std::move(hook);
}

void runBeforeExitHook() {
  if (App* app = tray::getTrayApp()) app->StopWorker(kExitWorkerTimeout);

  std::function<void()> hook;
  {
    // A copy, so the hook runs outside the lock.
    ExitHookSlot& slot = exitHookSlot();
    std::shared_lock lock(slot.mu);
    // Replacing the hook after this copy does not stop the old one from running.
    hook = slot.hook;
  }
  // Calling an empty std::function would throw std::bad_function_call.
  if (hook) hook();

  logging::logMetricsSummary();
}

}  // namespace tavo
