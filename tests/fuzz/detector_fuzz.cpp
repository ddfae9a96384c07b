// Arbitrary bytes as a custom dictionary and as typed words, judged by the
// default detection (the layer with its character models) on the word lists
// built into the program: parsing and checking must never crash, hang or
// leak, and every verdict must be consistent (a conversion only for a wrong
// word, a trailing character only with a conversion). The detector and its
// layer carry a language context from word to word, so each input gets
// fresh ones and a saved input reproduces its finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "detect/detector.h"
#include "detect/dictionary/custom_dict.h"
#include "detect/lists/dict.h"
#include "detect/rules/detection_layer.h"
#include "detect/rules/model_evidence.h"

namespace {

using namespace tavo::detect;

Dict load(std::string_view lang) {
  tavo::Result<Dict> loaded = loadDict(lang);
  if (loaded.failed()) std::abort();
  return std::move(loaded.value);
}

ModelEvidence loadModels() {
  tavo::Result<ModelEvidence> loaded = loadModelEvidence();
  if (loaded.failed()) std::abort();
  return loaded.value;
}

void checkWord(Detector& detector, std::string_view word) {
  const CheckResult result = detector.checkWithTrailingPunct(word);
  if (!result.wrong && (!result.converted.empty() || result.trailing != 0)) std::abort();
  if (result.wrong && result.converted.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Dict kRu = load("ru");
  static const Dict kEn = load("en");
  static const ModelEvidence kModels = loadModels();
  Detector detector(kRu, kEn);
  detector.setLayer(std::make_unique<DetectionLayer>(kRu, kEn, kModels));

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
  return 0;
}
