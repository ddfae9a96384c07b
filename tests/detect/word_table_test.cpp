#include "detect/word_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tavo::detect {
namespace {

// Builds a table and reads it back from its bytes, as the program reads the
// compiled lists.
struct BuiltTable {
  std::string bytes;
  WordTable table;
};

BuiltTable build(const WordTableBuilder& builder) {
  BuiltTable built;
  builder.appendTo(built.bytes);
  std::size_t used = 0;
  std::optional<WordTable> table = WordTable::view(built.bytes, used);
  EXPECT_TRUE(table.has_value());
  EXPECT_EQ(used, built.bytes.size());
  if (table) built.table = *table;
  return built;
}

TEST(WordTable, KeepsEveryKeyWithItsFirstValue) {
  WordTableBuilder builder;
  constexpr std::uint32_t kKeys = 5000;
  for (std::uint32_t i = 0; i < kKeys; ++i) {
    ASSERT_TRUE(builder.insert("слово" + std::to_string(i), i));
  }
  EXPECT_FALSE(builder.insert("слово7", 99));
  const BuiltTable built = build(builder);
  EXPECT_EQ(built.table.size(), kKeys);
  for (std::uint32_t i = 0; i < kKeys; ++i) {
    EXPECT_EQ(built.table.find("слово" + std::to_string(i)), i) << i;
  }
  for (const char* absent : {"слово", "слово5000", "", "слово-1", "слов"}) {
    EXPECT_FALSE(built.table.contains(absent)) << absent;
  }
}

// A key looked up in two parts is found at every split, and only the whole
// key is: a prefix or an extension of it is not.
TEST(WordTable, JoinedLookupMatchesWholeKeysOnly) {
  WordTableBuilder builder;
  for (const char* key : {"писать", "пис", "", "ка"}) builder.insert(key, 1);
  const BuiltTable built = build(builder);
  const std::string key = "писать";
  for (std::size_t split = 0; split <= key.size(); ++split) {
    const WordHashPrefix prefix = wordHashPrefix(std::string_view(key).substr(0, split));
    EXPECT_TRUE(built.table.containsJoined(prefix, std::string_view(key).substr(split))) << split;
  }
  const WordHashPrefix base = wordHashPrefix("пис");
  EXPECT_TRUE(built.table.containsJoined(base, ""));
  EXPECT_FALSE(built.table.containsJoined(base, "а"));
  EXPECT_FALSE(built.table.containsJoined(base, "ать!"));
  EXPECT_TRUE(built.table.containsJoined(wordHashPrefix(""), ""));
  EXPECT_TRUE(built.table.containsJoined(wordHashPrefix("к"), "а"));
  EXPECT_FALSE(built.table.containsJoined(wordHashPrefix("кa"), ""));  // a Latin a
}

TEST(WordTable, EmptyKeyIsAKeyLikeAnyOther) {
  WordTableBuilder builder;
  EXPECT_TRUE(builder.insert("", 3));
  EXPECT_EQ(build(builder).table.find(""), 3u);
  EXPECT_FALSE(build(WordTableBuilder()).table.contains(""));
  EXPECT_FALSE(WordTable().contains(""));
}

TEST(WordTable, BytesShorterThanTheirTableAreNoTable) {
  WordTableBuilder builder;
  builder.insert("дом", 1);
  std::string bytes;
  builder.appendTo(bytes);
  std::size_t used = 0;
  for (const std::size_t size : {std::size_t{0}, std::size_t{15}, bytes.size() - 1}) {
    EXPECT_FALSE(WordTable::view(std::string_view(bytes).substr(0, size), used)) << size;
  }
  // A slot count that is not a power of two.
  bytes[0] = 3;
  EXPECT_FALSE(WordTable::view(bytes, used));
}

}  // namespace
}  // namespace tavo::detect
