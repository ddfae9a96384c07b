/*
 * Runs the exit clean-up under a shared lock, so runs may overlap, while withdraw's exclusive lock
 * waits them out before clearing the pointers.
 */
#include "app/quit.h"

#include <utility>

#include "base/metrics.h"
#include "engine/engine.h"

namespace tavo::app {

BeforeExit::BeforeExit(Engine* engine, std::function<void()> then)
    : engine_(engine), then_(std::move(then)) {}

void BeforeExit::run() const {
  {
    std::shared_lock lock(mu_);
    if (engine_ != nullptr) engine_->stopWorker(kExitWorkerTimeout);
    // Follows the worker stop because start-up's callback closes the store the engine was given.
    if (then_) then_();
  }
  logging::logMetricsSummary();
}

void BeforeExit::withdraw() {
  std::unique_lock lock(mu_);
  engine_ = nullptr;
  then_ = nullptr;
}

}  // namespace tavo::app
