// Failures of the native file calls on demand, for the tests of what a full
// disk, a refused rename or an unreadable file does: a rule names the call,
// the end of the path it applies to and the system error, and how many
// times it strikes. Installed for the lifetime of the object.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/native_file.h"

namespace tavo::testing {

class FileFaults final : public fileutil::native::FaultInjector {
 public:
  using FileOp = fileutil::native::FileOp;
  static constexpr int kAlways = -1;

  FileFaults() { fileutil::native::setFaultInjector(this); }
  ~FileFaults() override { fileutil::native::setFaultInjector(nullptr); }
  FileFaults(const FileFaults&) = delete;
  FileFaults& operator=(const FileFaults&) = delete;

  // The next `times` calls of op on a path whose file name is fileName fail
  // with code; a write lets writtenBefore bytes through first.
  void add(FileOp op, std::string fileName, fileutil::native::SystemErrorCode code,
           int times = kAlways, std::size_t writtenBefore = 0) {
    std::lock_guard lock(mu_);
    rules_.push_back({op, std::move(fileName), {code, writtenBefore}, times});
  }
  void clear() {
    std::lock_guard lock(mu_);
    rules_.clear();
  }
  // How many calls met a fault.
  int struck() const {
    std::lock_guard lock(mu_);
    return struck_;
  }
  std::vector<std::chrono::milliseconds> pauses() const {
    std::lock_guard lock(mu_);
    return pauses_;
  }

  std::optional<fileutil::native::Fault> fault(FileOp op,
                                               const std::filesystem::path& path) override {
    std::lock_guard lock(mu_);
    for (Rule& rule : rules_) {
      if (rule.op != op || rule.times == 0) continue;
      if (path.filename() != std::filesystem::path(rule.fileName)) continue;
      if (rule.times > 0) --rule.times;
      ++struck_;
      return rule.fault;
    }
    return std::nullopt;
  }
  void pause(std::chrono::milliseconds delay) override {
    std::lock_guard lock(mu_);
    pauses_.push_back(delay);
  }

 private:
  struct Rule {
    FileOp op;
    std::string fileName;
    fileutil::native::Fault fault;
    int times;
  };
  mutable std::mutex mu_;
  std::vector<Rule> rules_;
  int struck_ = 0;
  std::vector<std::chrono::milliseconds> pauses_;
};

}  // namespace tavo::testing
