#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "learn/exceptions.h"

namespace {

using tavo::ExceptionStore;

constexpr int kEntries = 10000;

// A folder under the system's temporary folder, removed afterwards.
class BenchDir {
 public:
  BenchDir() {
    path_ = std::filesystem::temp_directory_path() /
            ("tavo-learn-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(path_);
  }
  ~BenchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string word(int i) {
  std::string w = "слово";
  w.append(std::to_string(i));
  return w;
}

// A store of kEntries learned words in 50 applications whose persist thread
// never touches the disk.
std::unique_ptr<ExceptionStore> filledStore(const BenchDir& dir) {
  ExceptionStore::Options options;
  options.folder = dir.path();
  options.writer = [](const std::filesystem::path&, const tavo::ExceptionsFile&) {
    return tavo::Error();
  };
  auto store = std::move(ExceptionStore::open(options).value);
  for (int i = 0; i < kEntries; ++i) {
    (void)store->add("app" + std::to_string(i % 50), word(i));
  }
  return store;
}

void BM_IsExceptionHit(benchmark::State& state) {
  BenchDir dir;
  auto store = filledStore(dir);
  // Learned pairs typed in other letter cases, so the keys are lower-cased
  // as on the key path.
  std::vector<std::pair<std::string, std::string>> probes;
  for (int i = 0; i < 1000; ++i) {
    probes.emplace_back("APP" + std::to_string(i % 50), "СЛОВО" + std::to_string(i));
  }
  std::size_t next = 0;
  for (auto _ : state) {
    const auto& [app, w] = probes[next];
    benchmark::DoNotOptimize(store->isException(app, w));
    next = (next + 1) % probes.size();
  }
}
BENCHMARK(BM_IsExceptionHit);

// The common case on the key path: a word that was never learned, checked
// for the application and then for the wildcard.
void BM_IsExceptionMiss(benchmark::State& state) {
  BenchDir dir;
  auto store = filledStore(dir);
  for (auto _ : state) {
    benchmark::DoNotOptimize(store->isException("notepad", "привет"));
  }
}
BENCHMARK(BM_IsExceptionMiss);

// What one write of the persist thread costs for 10,000 records: the
// snapshot copy, rendering, the temporary file (flushed to disk) and the
// rename.
void BM_Persist10000(benchmark::State& state) {
  BenchDir dir;
  auto store = filledStore(dir);
  const auto path = dir.path() / "exceptions.json";
  for (auto _ : state) {
    tavo::ExceptionsFile file;
    file.updated = tavo::utcTime(std::chrono::system_clock::now());
    file.entries = store->list();
    const tavo::Error err = tavo::writeAtomic(path, file);
    if (err.failed()) state.SkipWithError(err.text().c_str());
  }
}
BENCHMARK(BM_Persist10000)->Unit(benchmark::kMillisecond);

// The same without the disk: snapshot and rendering only.
void BM_Render10000(benchmark::State& state) {
  BenchDir dir;
  auto store = filledStore(dir);
  for (auto _ : state) {
    tavo::ExceptionsFile file;
    file.entries = store->list();
    benchmark::DoNotOptimize(tavo::renderExceptionsFile(file));
  }
}
BENCHMARK(BM_Render10000)->Unit(benchmark::kMillisecond);

void BM_Parse10000(benchmark::State& state) {
  BenchDir dir;
  auto store = filledStore(dir);
  tavo::ExceptionsFile file;
  file.entries = store->list();
  const std::string text = tavo::renderExceptionsFile(file);
  for (auto _ : state) {
    benchmark::DoNotOptimize(tavo::parseExceptionsFile(text));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long long>(text.size()));
}
BENCHMARK(BM_Parse10000)->Unit(benchmark::kMillisecond);

}  // namespace
