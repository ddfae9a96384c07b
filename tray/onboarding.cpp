/*
 * Keeps the pointer through which other code finds the engine, and excludes the application in
 * front through that engine's settings and lookup. A shared mutex lets many readers fetch the
 * pointer at once. It guards the pointer alone, so a published App must outlive its use by those
 * who fetched it.
 */
#include "tray/onboarding.h"

#include <mutex>
#include <shared_mutex>

#include "engine/app.h"
#include "settings/config.h"

namespace tavo::tray {

namespace {

struct PublishedEngine {
  std::shared_mutex mu;
  App* app = nullptr;
};

// Built on first use, which C++ makes safe between threads, so callers need no start-up order.
PublishedEngine& published() {
  static PublishedEngine engine;
  return engine;
}

PauseResult failure(std::string text) {
  PauseResult result;
  result.error = Error(std::move(text));
  return result;
}

}  // namespace

void setTrayApp(App* app) {
  PublishedEngine& engine = published();
  std::unique_lock lock(engine.mu);
  engine.app = app;
}

App* getTrayApp() {
  PublishedEngine& engine = published();
  std::shared_lock lock(engine.mu);
  return engine.app;
}

PauseResult pauseFrontmostApp(App* app) {
  if (app == nullptr) return failure("app is not initialized yet");
  return excludeFrontmostApp(&app->config(), app->platform().frontmostApp);
}

PauseResult excludeFrontmostApp(settings::Config* config,
                                const std::function<std::string()>& frontmostApp) {
  if (config == nullptr) return failure("config is not initialized");
  if (!frontmostApp) return failure("frontmost app lookup is not available");

  PauseResult result;
  result.app = frontmostApp();
  // Checked before the list is touched, so an empty identifier is never added.
  if (result.app.empty()) return failure("frontmost app is unknown");
  result.added = config->AddExcludedApp(result.app);
  result.error = settings::SaveConfig(*config);
  return result;
}

}  // namespace tavo::tray
