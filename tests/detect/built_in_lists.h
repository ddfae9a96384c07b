// The word lists built into the program, loaded once for the tests that
// judge real words.
#pragma once

#include <string_view>

#include "detect/dict.h"

namespace tavo::detect::testing {

inline const Result<Dict>& builtInDict(std::string_view lang) {
  static const Result<Dict> kRussian = loadDict("ru");
  static const Result<Dict> kEnglish = loadDict("en");
  return lang == "ru" ? kRussian : kEnglish;
}

}  // namespace tavo::detect::testing
