// The per-keystroke cost of the engine: a letter that does not finish a word
// (time and heap allocations), and a whole word decision through the skip
// rules and the detector, without queueing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "detect/detector.h"
#include "detect/dict.h"
#include "engine/app.h"
#include "settings/config.h"

namespace {

std::atomic<std::uint64_t> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace tavo {
namespace {

struct Engine {
  Engine() {
    auto ruList = detect::loadDict("ru");
    auto enList = detect::loadDict("en");
    if (ruList.failed() || enList.failed()) std::abort();
    ru = std::make_unique<detect::Dict>(std::move(ruList.value));
    en = std::make_unique<detect::Dict>(std::move(enList.value));
    detector = std::make_unique<detect::Detector>(*ru, *en);
    PlatformOps ops;
    ops.frontmostApp = [] { return std::string("notepad"); };
    ops.trayEnabled = [] { return true; };
    app = newApp(config, nullptr, *detector, nullptr, std::move(ops));
  }
  settings::Config config;
  std::unique_ptr<detect::Dict> ru;
  std::unique_ptr<detect::Dict> en;
  std::unique_ptr<detect::Detector> detector;
  std::unique_ptr<App> app;
};

Engine& engine() {
  static Engine e;
  return e;
}

void BM_LetterKeyDown(benchmark::State& state) {
  App& app = *engine().app;
  app.invalidateContext();
  std::uint64_t allocated = 0;
  int typed = 0;
  for (auto _ : state) {
    // Start a fresh word now and then so the buffer stays within its room.
    if (++typed == 48) {
      state.PauseTiming();
      app.invalidateContext();
      typed = 0;
      state.ResumeTiming();
    }
    const std::uint64_t before = allocations.load(std::memory_order_relaxed);
    benchmark::DoNotOptimize(app.onKeyEvent(5, U'g', 0));
    allocated += allocations.load(std::memory_order_relaxed) - before;
  }
  state.counters["allocs/key"] =
      benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LetterKeyDown);

// Correct and mistyped words in both languages, as they come in text.
constexpr const char* kWords[] = {
    "привет",   "ghbdtn", "hello", "руддщ",  "и",          "в",          "b",      "что",
    "xnj",      "the",    "еру",   "people", "зущзду",     "работа",     "hf,jnf", "документ",
    "ljrevtyn", "time",   "ешьу",  "мир",    "vbh",        "and",        "фтв",    "сказала",
    "crfpfkf",  "world",  "цщкдв", "today",  "настроение", "yfcnhjtybt", "ok",     "щл"};

void BM_WordDecision(benchmark::State& state) {
  App& app = *engine().app;
  std::vector<double> nanos;
  nanos.reserve(1 << 20);
  std::size_t i = 0;
  for (auto _ : state) {
    const char* word = kWords[i++ % std::size(kWords)];
    const auto start = std::chrono::steady_clock::now();
    const SkipDecision skip = shouldSkipWordReasonWithFrontmost(app.config(), nullptr, word,
                                                                &app.platform().frontmostApp);
    if (!skip.skip) benchmark::DoNotOptimize(engine().detector->checkWithTrailingPunct(word));
    const auto end = std::chrono::steady_clock::now();
    if (nanos.size() < nanos.capacity()) {
      nanos.push_back(std::chrono::duration<double, std::nano>(end - start).count());
    }
  }
  if (!nanos.empty()) {
    std::sort(nanos.begin(), nanos.end());
    state.counters["median_ns"] = nanos[nanos.size() / 2];
    state.counters["p99_ns"] = nanos[nanos.size() * 99 / 100];
  }
}
BENCHMARK(BM_WordDecision);

}  // namespace
}  // namespace tavo
