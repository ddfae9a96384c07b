// tavo-fix's throughput on a large text, in words per second: the whole
// path of every word (buffer, skip rules, detector, replacement) with the
// word lists built into the program. The text mixes the lists' own words,
// typed correctly and in the wrong layout, with punctuation and line ends.
// TAVO_FIX_BENCH_TEXT names a file to use instead (real prose, for example).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_util.h"
#include "detect/detector.h"
#include "detect/lists/dict.h"
#include "detect/lists/embedded_list_texts.h"
#include "layout/layout_conversion.h"
#include "tools/tavo_fix/text_fixer.h"

namespace tavo::fix {
namespace {

detect::Dict load(const char* lang) {
  Result<detect::Dict> loaded = detect::loadDict(lang);
  if (loaded.failed()) {
    std::fprintf(stderr, "loadDict(%s): %s\n", lang, loaded.error.text().c_str());
    std::abort();
  }
  return std::move(loaded.value);
}

// The first words of a list (its most frequent ones), one per line.
std::vector<std::string> leadingWords(std::string_view list, std::size_t count) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (words.size() < count && pos < list.size()) {
    std::size_t end = list.find('\n', pos);
    if (end == std::string_view::npos) end = list.size();
    const std::string_view line = list.substr(pos, end - pos);
    if (!line.empty() && line.find(' ') == std::string_view::npos) words.emplace_back(line);
    pos = end + 1;
  }
  return words;
}

// Sentences of words drawn with frequency-like weights (a word's chance
// falls with its rank), a third of them in the wrong layout.
std::string syntheticText(std::size_t wordCount) {
  const auto ruList = detect::embeddedListText("dicts/ru_freq.txt");
  const auto enList = detect::embeddedListText("dicts/en_freq.txt");
  if (!ruList || !enList) std::abort();
  const std::vector<std::string> ru = leadingWords(*ruList, 5000);
  const std::vector<std::string> en = leadingWords(*enList, 5000);

  std::mt19937 random(20240601);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto pick = [&](const std::vector<std::string>& words) -> const std::string& {
    // Zipf-like: rank ~ size^u, so low ranks are the most frequent.
    const auto rank =
        static_cast<std::size_t>(std::pow(static_cast<double>(words.size()), unit(random))) - 1;
    return words[std::min(rank, words.size() - 1)];
  };
  constexpr std::string_view kEndings[] = {" ", " ", " ", " ", ", ", ". ", "! ", "? ", "\n"};
  std::string text;
  for (std::size_t i = 0; i < wordCount; ++i) {
    const bool russian = unit(random) < 0.6;
    const std::string& word = pick(russian ? ru : en);
    if (unit(random) < 0.33) {
      text +=
          russian ? layout::kEnglishRussian.toEnglish(word) : layout::kEnglishRussian.toOther(word);
    } else {
      text += word;
    }
    text += kEndings[random() % std::size(kEndings)];
  }
  return text;
}

std::size_t countWords(std::string_view text) {
  std::size_t words = 0;
  bool inWord = false;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    if (!space && !inWord) ++words;
    inWord = !space;
  }
  return words;
}

std::string benchText() {
  if (const char* name = std::getenv("TAVO_FIX_BENCH_TEXT")) {
    Result<std::string> text = fileutil::readFile(fileutil::pathFromUtf8(name));
    if (text.failed()) {
      std::fprintf(stderr, "%s\n", text.error.text().c_str());
      std::abort();
    }
    return std::move(text.value);
  }
  return syntheticText(200'000);
}

void BM_TavoFixThroughput(benchmark::State& state) {
  static const detect::Dict kRu = load("ru");
  static const detect::Dict kEn = load("en");
  static const std::string kText = benchText();
  const auto words = static_cast<double>(countWords(kText));
  detect::Detector detector(kRu, kEn);
  std::string out;
  out.reserve(kText.size() * 2);
  for (auto _ : state) {
    TextFixer fixer(detector, {});
    out.clear();
    fixer.type(kText, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["words"] = words;
  state.counters["words_per_second"] =
      benchmark::Counter(words, benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kText.size()));
}
BENCHMARK(BM_TavoFixThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tavo::fix
