// Shared pieces of the program-entry tests: a configuration folder of their
// own (TAVO_CONFIG_DIR) for the length of a test, the messages of its
// tavo.log, and captured output streams.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/maintenance.h"
#include "base/logging.h"
#include "tests/base/test_support.h"

namespace tavo::testing {

// The message of a log line: the text after "yyyy/mm/dd hh:mm:ss ".
inline std::string logMessage(std::string_view line) {
  constexpr std::size_t kPrefix = 20;
  return std::string(line.size() >= kPrefix ? line.substr(kPrefix) : line);
}

inline std::vector<std::string> logMessages(const fs::path& logFile) {
  std::vector<std::string> messages;
  for (const std::string& line : splitLines(readBytes(logFile))) {
    messages.push_back(logMessage(line));
  }
  return messages;
}

class CapturedStreams {
 public:
  app::Streams streams() {
    return {[this](std::string_view text) { out.append(text); },
            [this](std::string_view text) { err.append(text); }};
  }
  std::string out;
  std::string err;
};

class ConfigDirTest : public ::testing::Test {
 protected:
  void TearDown() override {
    logging::closeLogFile();
    logging::setVerbose(false);
  }

  fs::path logFile() const { return dir_ / "tavo.log"; }
  std::vector<std::string> logged() const { return logMessages(logFile()); }

  TempDir tmp_;
  const fs::path dir_ = tmp_ / "config";

 private:
  ScopedEnv configDir_{"TAVO_CONFIG_DIR", fileutil::pathToUtf8(dir_)};
  ScopedEnv legacyDir_{"VERREL_CONFIG_DIR", std::nullopt};
};

}  // namespace tavo::testing
