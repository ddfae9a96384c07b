// The word lists built into the program, loaded once for the tests that
// judge real words, and detectors made from them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "detect/check_result.h"
#include "detect/detector.h"
#include "detect/lists/dict.h"
#include "detect/rules/detection_layer.h"
#include "unicode/utf8.h"

namespace tavo::detect::testing {

inline const Result<Dict>& builtInDict(std::string_view lang) {
  static const Result<Dict> kRussian = loadDict("ru");
  static const Result<Dict> kEnglish = loadDict("en");
  return lang == "ru" ? kRussian : kEnglish;
}

// A detector on the built-in lists judging as the program does by default
// (layered), or by the dictionary rules alone.
inline std::unique_ptr<Detector> makeBuiltInDetector(bool layered) {
  auto detector = std::make_unique<Detector>(builtInDict("ru").value, builtInDict("en").value);
  if (layered) {
    Result<std::unique_ptr<DetectionLayer>> layer =
        makeDetectionLayer(builtInDict("ru").value, builtInDict("en").value);
    EXPECT_FALSE(layer.failed()) << layer.error.text();
    detector->setLayer(std::move(layer.value));
  }
  return detector;
}

// What typing a word shows: the word as typed, or its replacement with the
// trailing character after it.
inline std::string shownAfterCheck(std::string_view typed, const CheckResult& result) {
  if (!result.wrong) return std::string(typed);
  std::string text = result.converted;
  if (result.trailing != 0) text += utf8::encode(result.trailing);
  return text;
}

}  // namespace tavo::detect::testing
