#include "detect/word_table.h"

#include <gtest/gtest.h>

#include <string>

namespace tavo::detect {
namespace {

TEST(WordTable, KeepsEveryKeyWithItsFirstValueAcrossGrowth) {
  WordTable table;  // room for few keys: grows many times
  constexpr std::uint32_t kKeys = 5000;
  for (std::uint32_t i = 0; i < kKeys; ++i) {
    ASSERT_TRUE(table.insert("слово" + std::to_string(i), i));
  }
  EXPECT_FALSE(table.insert("слово7", 99));
  EXPECT_EQ(table.size(), kKeys);
  for (std::uint32_t i = 0; i < kKeys; ++i) {
    const std::uint32_t* value = table.find("слово" + std::to_string(i));
    ASSERT_NE(value, nullptr) << i;
    EXPECT_EQ(*value, i);
  }
  for (const char* absent : {"слово", "слово5000", "", "слово-1", "слов"}) {
    EXPECT_FALSE(table.contains(absent)) << absent;
  }
}

TEST(WordTable, EmptyKeyIsAKeyLikeAnyOther) {
  WordTable table(1);
  EXPECT_FALSE(table.contains(""));
  EXPECT_TRUE(table.insert("", 3));
  ASSERT_NE(table.find(""), nullptr);
  EXPECT_EQ(*table.find(""), 3u);
}

}  // namespace
}  // namespace tavo::detect
