// An exceptions store in a folder of its own under the system's temporary
// folder, for engine tests that learn words: opened by open(), closed and
// removed with the folder when the test's fixture goes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "learn/exceptions.h"

namespace tavo::testing {

class ScratchExceptionStore {
 public:
  ScratchExceptionStore() = default;
  ScratchExceptionStore(const ScratchExceptionStore&) = delete;
  ScratchExceptionStore& operator=(const ScratchExceptionStore&) = delete;
  ~ScratchExceptionStore() {
    if (store_) store_->close();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  // The folder name starts with prefix and carries this object's address, so
  // tests running side by side never share a file.
  ::testing::AssertionResult open(std::string_view prefix) {
    folder_ = std::filesystem::temp_directory_path() /
              (std::string(prefix) + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::remove_all(folder_);
    ExceptionStore::Options options;
    options.folder = folder_;
    auto opened = ExceptionStore::open(options);
    if (opened.failed()) return ::testing::AssertionFailure() << opened.error.text();
    store_ = std::move(opened.value);
    return ::testing::AssertionSuccess();
  }

  ExceptionStore* get() const { return store_.get(); }
  ExceptionStore* operator->() const { return store_.get(); }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<ExceptionStore> store_;
};

}  // namespace tavo::testing
