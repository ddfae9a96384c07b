// Arbitrary bytes as config.yaml: reading them must never crash, hang or
// leak, and whatever the record ends up holding must be written so that it
// reads back identically.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "settings/config.h"
#include "settings/config_yaml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tavo::settings::Config;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  Config config;
  (void)tavo::settings::applyConfigYaml(text, config);
  (void)config.isAppExcluded(text);

  std::string written;
  {
    std::shared_lock lock(config.mu);
    written = tavo::settings::configYamlLocked(config);
  }
  Config reread;
  reread.excludedApps.clear();
  const tavo::Error err = tavo::settings::applyConfigYaml(written, reread);
  if (err.failed() || reread.enabled != config.enabled ||
      reread.primaryLanguage != config.primaryLanguage ||
      reread.minWordLength != config.minWordLength || reread.excludedApps != config.excludedApps) {
    std::abort();
  }
  return 0;
}
