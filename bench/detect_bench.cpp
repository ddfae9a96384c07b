// The detector's costs with the word lists built into the program: loading
// both dictionaries (time and resident memory), the whole start-up of the
// detection (both lists and the character models), Has on hits and misses,
// fuzzyFind at its worst (an eight-letter word with no word one edit away),
// and whole checks over a realistic mix of words with their median and 99th
// percentile and the worst, by the dictionary rules alone (strict) and with the default
// detection layer; and the character models' size and scoring cost.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "detect/detector.h"
#include "detect/lists/dict.h"
#include "detect/models/char_model.h"
#include "detect/rules/detection_layer.h"
#include "layout/layout_conversion.h"

namespace tavo::detect {
namespace {

Dict load(const char* lang) {
  Result<Dict> loaded = loadDict(lang);
  if (loaded.failed()) {
    std::fprintf(stderr, "loadDict(%s): %s\n", lang, loaded.error.text().c_str());
    std::abort();
  }
  return std::move(loaded.value);
}

struct Dicts {
  Dict ru = load("ru");
  Dict en = load("en");
};

const Dicts& dicts() {
  static const Dicts kLoaded;
  return kLoaded;
}

// Resident set size in bytes, from /proc/self/statm.
double residentBytes() {
  long pages = 0;
  long resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * 4096.0;
}

// Runs first, in a process that has loaded nothing yet: the growth of the
// resident set while both dictionaries load and stay loaded.
void BM_LoadDictsResidentMemory(benchmark::State& state) {
  for (auto _ : state) {
    const double before = residentBytes();
    const Dicts& loaded = dicts();
    benchmark::DoNotOptimize(&loaded);
    state.counters["rss_delta_MiB"] = (residentBytes() - before) / (1024.0 * 1024.0);
    state.counters["ru_words"] = static_cast<double>(loaded.ru.wordCount());
    state.counters["en_words"] = static_cast<double>(loaded.en.wordCount());
    state.counters["ru_stems"] = static_cast<double>(loaded.ru.stemCount());
  }
}
BENCHMARK(BM_LoadDictsResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LoadDicts(benchmark::State& state) {
  for (auto _ : state) {
    Dicts loaded;
    benchmark::DoNotOptimize(&loaded);
  }
}
BENCHMARK(BM_LoadDicts)->Unit(benchmark::kMillisecond);

// What the program does before its first check: both lists and the
// detection layer with its character models.
void BM_StartUp(benchmark::State& state) {
  for (auto _ : state) {
    Dicts loaded;
    Result<std::unique_ptr<DetectionLayer>> layer = makeDetectionLayer(loaded.ru, loaded.en);
    if (layer.failed()) {
      state.SkipWithError(layer.error.text().c_str());
      return;
    }
    benchmark::DoNotOptimize(layer.value.get());
  }
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMicrosecond);

template <std::size_t N>
void runHas(benchmark::State& state, const char* const (&words)[N]) {
  const Dict& ru = dicts().ru;
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(ru.has(words[i++ % N]));
}

// Listed words, and forms found through stems and morphology.
void BM_HasHit(benchmark::State& state) {
  static constexpr const char* kWords[] = {"привет", "книгу",  "делаю",  "сказала",
                                           "покажу", "работа", "выпущу", "Документ"};
  runHas(state, kWords);
}
BENCHMARK(BM_HasHit);

// English words typed on the Russian layout and QWERTY conversions: the
// stemmer and every ending run.
void BM_HasMiss(benchmark::State& state) {
  static constexpr const char* kWords[] = {"руддщ",    "цщкдв",    "ешьу",   "зущзду",
                                           "сщьзгеук", "лунищфкв", "ерфтлы", "щсещигы"};
  runHas(state, kWords);
}
BENCHMARK(BM_HasMiss);

// Eight-letter English words converted to Cyrillic, with no Russian word
// one edit away: every one of the 8 * 33 + 9 * 33 + 8 candidates is tried.
void BM_FuzzyFindWorstCase(benchmark::State& state) {
  const Dict& ru = dicts().ru;
  std::vector<std::string> words;
  for (const char* english : {"computer", "keyboard", "children", "document", "question"}) {
    std::string converted = layout::kEnglishRussian.toOther(english);
    if (!ru.fuzzyFind(converted)) words.push_back(std::move(converted));
  }
  if (words.empty()) {
    state.SkipWithError("every sample has a word one edit away");
    return;
  }
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(ru.fuzzyFind(words[i++ % words.size()]));
  state.counters["samples"] = static_cast<double>(words.size());
}
BENCHMARK(BM_FuzzyFindWorstCase)->Unit(benchmark::kMicrosecond);

// Correct and mistyped words of both languages, short and long, with
// trailing punctuation, in the proportions of mixed typing.
constexpr const char* kMix[] = {
    "привет", "ghbdtn", "hello", "руддщ", "и", "b", "что", "xnj", "the", "еру", "people", "зущзду",
    "работа", "hf,jnf", "документ", "ljrevtyn", "time", "ешьу", "мир", "vbh", "and", "фтв",
    "сказала", "crfpfkf", "world", "цщкдв", "today", "настроение", "yfcnhjtybt", "ok", "this,",
    "ghbdtn!", "ltkf.", "computer", "keyboard", "сегодня", "question", "ghbdtnn", "c", "don't",
    // Technical words missing from both lists go through the whole fuzzy search.
    "kubernetes", "refactoring"};

// Argument 0: the dictionary rules alone (-strict-detection); 1: the default
// detection layer around them.
void BM_CheckWithTrailingPunct(benchmark::State& state) {
  Detector detector(dicts().ru, dicts().en);
  if (state.range(0) == 1) {
    Result<std::unique_ptr<DetectionLayer>> layer = makeDetectionLayer(dicts().ru, dicts().en);
    if (layer.failed()) {
      state.SkipWithError(layer.error.text().c_str());
      return;
    }
    detector.setLayer(std::move(layer.value));
  }
  state.SetLabel(state.range(0) == 1 ? "default" : "strict");
  std::vector<double> nanos;
  nanos.reserve(1 << 20);
  std::size_t i = 0;
  for (auto _ : state) {
    const char* word = kMix[i++ % std::size(kMix)];
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(detector.checkWithTrailingPunct(word));
    const auto end = std::chrono::steady_clock::now();
    if (nanos.size() < nanos.capacity()) {
      nanos.push_back(std::chrono::duration<double, std::nano>(end - start).count());
    }
  }
  if (!nanos.empty()) {
    std::sort(nanos.begin(), nanos.end());
    state.counters["median_us"] = nanos[nanos.size() / 2] / 1000.0;
    state.counters["p99_us"] = nanos[nanos.size() * 99 / 100] / 1000.0;
    state.counters["max_us"] = nanos.back() / 1000.0;
  }
}
BENCHMARK(BM_CheckWithTrailingPunct)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The tables are embedded in the program's read-only data; a loaded model
// adds only its small code point index.
void BM_CharModelsMemory(benchmark::State& state) {
  for (auto _ : state) {
    Result<CharModel> ru = loadCharModel("ru");
    Result<CharModel> en = loadCharModel("en");
    if (ru.failed() || en.failed()) {
      state.SkipWithError("character models not built in");
      return;
    }
    state.counters["ru_table_KiB"] = static_cast<double>(ru.value.tableBytes()) / 1024.0;
    state.counters["en_table_KiB"] = static_cast<double>(en.value.tableBytes()) / 1024.0;
    state.counters["object_bytes"] = static_cast<double>(sizeof(CharModel));
  }
}
BENCHMARK(BM_CharModelsMemory)->Iterations(1);

void BM_CharModelScore(benchmark::State& state) {
  const Result<CharModel> ru = loadCharModel("ru");
  if (ru.failed()) {
    state.SkipWithError(ru.error.text().c_str());
    return;
  }
  static constexpr std::u32string_view kWords[] = {U"привет", U"настроение", U"ларошфуко", U"руддщ",
                                                   U"лтпреикв"};
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(ru.value.score(kWords[i++ % std::size(kWords)]));
}
BENCHMARK(BM_CharModelScore);

}  // namespace
}  // namespace tavo::detect
