// Dictionaries for tests: built from small lists in the program's format.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "detect/lists/dict.h"
#include "tests/detect/test_lists.h"

namespace tavo::detect::testing {

// A load error is recorded with EXPECT_FALSE because ASSERT_FALSE cannot be used in a function
// that returns a value; the test goes on with whatever value holds.
inline Dict dictFromText(std::string_view lang, std::string_view text) {
  Result<Dict> loaded = loadDictFromText(lang, text);
  EXPECT_FALSE(loaded.failed()) << loaded.error.text();
  return std::move(loaded.value);
}

// Built on the first call and then shared by later callers, hence const.
inline const Dict& testRussianDict() {
  static const Dict kDict = dictFromText("ru", kRussianList);
  return kDict;
}

inline const Dict& testEnglishDict() {
  static const Dict kDict = dictFromText("en", kEnglishList);
  return kDict;
}

}  // namespace tavo::detect::testing
