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
    fs::create_directories(home_);
    fs::create_directories(appData_);
  }

  // The legacy folder, created, joined with the name.
  fs::path legacyWithFile(std::string_view name) {
    fs::create_directories(appData_ / "Verrel");
    return appData_ / "Verrel" / fileutil::pathFromUtf8(name);
  }

  TempDir tmp_;
  const fs::path home_ = tmp_ / "home";
  const fs::path appData_ = tmp_ / "appdata";

 private:
  ScopedEnv tavoDir_{"TAVO_CONFIG_DIR", std::nullopt};
  ScopedEnv verrelDir_{"VERREL_CONFIG_DIR", std::nullopt};
  ScopedEnv homeEnv_{kHomeVariable, fileutil::pathToUtf8(home_)};
  ScopedEnv appDataEnv_{"APPDATA", fileutil::pathToUtf8(appData_)};
};

}  // namespace tavo::testing
