// A fixture that points every variable the configuration folder depends on
// at a temporary folder for the length of one test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/file_util.h"
#include "tests/base/test_support.h"

namespace tavo::testing {

#ifdef _WIN32
inline constexpr const char* kHomeVariable = "USERPROFILE";
#else
inline constexpr const char* kHomeVariable = "HOME";
#endif

class ConfigEnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home);
    fs::create_directories(appData);
  }

  // The legacy folder, created, joined with the name.
  fs::path legacyWithFile(std::string_view name) {
    fs::create_directories(appData / "Verrel");
    return appData / "Verrel" / fileutil::pathFromUtf8(name);
  }

  TempDir tmp;
  const fs::path home = tmp / "home";
  const fs::path appData = tmp / "appdata";

 private:
  ScopedEnv tavoDir_{"TAVO_CONFIG_DIR", std::nullopt};
  ScopedEnv verrelDir_{"VERREL_CONFIG_DIR", std::nullopt};
  ScopedEnv home_{kHomeVariable, fileutil::pathToUtf8(home)};
  ScopedEnv appData_{"APPDATA", fileutil::pathToUtf8(appData)};
};

}  // namespace tavo::testing
