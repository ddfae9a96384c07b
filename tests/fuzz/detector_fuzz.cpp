// Arbitrary bytes as a custom dictionary and as typed words: parsing and
// checking must never crash, hang or leak, and every verdict must be
// consistent (a conversion only for a wrong word, a trailing character only
// with a conversion).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "detect/custom_dict.h"
#include "detect/detector.h"
#include "detect/dict.h"
#include "tests/detect/test_lists.h"

namespace {

using namespace tavo::detect;

Dict load(std::string_view lang, std::string_view list) {
  tavo::Result<Dict> loaded = loadDictFromText(lang, list);
  if (loaded.failed()) std::abort();
  return std::move(loaded.value);
}

void checkWord(Detector& detector, std::string_view word) {
  const CheckResult result = detector.checkWithTrailingPunct(word);
  if (!result.wrong && (!result.converted.empty() || result.trailing != 0)) std::abort();
  if (result.wrong && result.converted.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Dict kRu = load("ru", tavo::detect::testing::kRussianList);
  static const Dict kEn = load("en", tavo::detect::testing::kEnglishList);
  static Detector detector(kRu, kEn);

  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Odd sizes also use the input as the custom dictionary, so the custom
  // step meets the words it lists.
  auto custom = std::make_shared<const CustomWordSet>(parseCustomDict(input));
  detector.setCustomWords(size % 2 == 1 ? std::move(custom) : nullptr);

  // Words as the word buffer hands them over: split at spaces and line feeds.
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find_first_of(" \n", start);
    if (end == std::string_view::npos) end = input.size();
    checkWord(detector, input.substr(start, end - start));
    start = end + 1;
  }
  checkWord(detector, input);
  // Every byte sequence as a fuzzy search, kept short: a search costs
  // about 66 lookups per code point.
  (void)kRu.fuzzyFind(input.substr(0, 8));
  detector.resetTransientContext();
  return 0;
}
