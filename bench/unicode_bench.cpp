/*
 * Times the Unicode helpers: property lookups, case folding, UTF-8 decoding, lower-casing and
 * caseless comparison. The lookup and decoding benchmarks each share one driver and differ in the
 * range or text they pass to it. Texts are built before the timed loop, and results go through
 * DoNotOptimize so that the compiler can't drop the calls.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "unicode/unicode.h"
#include "unicode/utf8.h"

namespace {

namespace unicode = tavo::unicode;
namespace utf8 = tavo::utf8;

// Every property lookup over a slice of code points, as the word buffer does
// for each typed character.
void lookupProperties(benchmark::State& state, char32_t first, char32_t count) {
  for (auto _ : state) {
    for (char32_t c = first; c < first + count; ++c) {
      benchmark::DoNotOptimize(unicode::isWhiteSpace(c));
      benchmark::DoNotOptimize(unicode::isLetter(c));
      benchmark::DoNotOptimize(unicode::isCyrillic(c));
    }
  }
  // Three lookups per code point: the ASCII range counts 96 * 3 = 288 items an iteration. A lookup
  // added to the loop changes this factor.
  state.SetItemsProcessed(state.iterations() * count * 3);
}

void BM_PropertiesAscii(benchmark::State& state) {
  lookupProperties(state, 0x20, 0x60);
}
void BM_PropertiesCyrillic(benchmark::State& state) {
  lookupProperties(state, 0x400, 0x100);
}
void BM_PropertiesCjk(benchmark::State& state) {
  lookupProperties(state, 0x4E00, 0x100);
}
BENCHMARK(BM_PropertiesAscii);
BENCHMARK(BM_PropertiesCyrillic);
BENCHMARK(BM_PropertiesCjk);

void BM_FoldSimpleCyrillic(benchmark::State& state) {
  for (auto _ : state) {
    for (char32_t c = 0x400; c < 0x500; ++c) benchmark::DoNotOptimize(unicode::foldSimple(c));
  }
  state.SetItemsProcessed(state.iterations() * 0x100);
}
BENCHMARK(BM_FoldSimpleCyrillic);

// Appends whole pieces, so no UTF-8 sequence is cut and the result may exceed bytes by less than
// one piece: 44 bytes repeated for 65,536 give 65,560. The piece must not be empty, or the loop
// never ends.
std::string repeat(const std::string& piece, std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += piece;
  return out;
}

void decodeAll(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    char32_t sum = 0;
    utf8::forEachCodePoint(text, [&](char32_t c) { sum += c; });
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_DecodeAscii(benchmark::State& state) {
  decodeAll(state, repeat("the quick brown fox jumps over the lazy dog ", 64 * 1024));
}
void BM_DecodeRussian(benchmark::State& state) {
  decodeAll(state, repeat("съешь же ещё этих мягких французских булок ", 64 * 1024));
}
void BM_DecodeMixed(benchmark::State& state) {
  // Mixes sequences of one, two, three and four bytes.
  decodeAll(state, repeat("hello привет 世界 \xF0\x9F\x98\x80 ", 64 * 1024));
}
BENCHMARK(BM_DecodeAscii);
BENCHMARK(BM_DecodeRussian);
BENCHMARK(BM_DecodeMixed);

void BM_ToLowerRussianWord(benchmark::State& state) {
  const std::string word = "ПРИВЕТСТВИЕ";
  for (auto _ : state) benchmark::DoNotOptimize(utf8::toLower(word));
}
BENCHMARK(BM_ToLowerRussianWord);

void BM_EqualFoldRussianWord(benchmark::State& state) {
  // Every letter differs in case from its partner in b, so no pair matches without folding.
  const std::string a = "Приветствие";
  const std::string b = "пРИВЕТСТВИЕ";
  for (auto _ : state) benchmark::DoNotOptimize(utf8::equalFold(a, b));
}
BENCHMARK(BM_EqualFoldRussianWord);

}  // namespace
