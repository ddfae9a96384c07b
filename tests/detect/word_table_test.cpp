#include "detect/lists/word_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Keys are stored one byte per letter when every key is ASCII or Cyrillic
// of U+0400..U+047F, as UTF-8 otherwise; either way a lookup finds exactly
// the keys, values of every size come back, and a key of the same UTF-8
// length with other bytes (a Cyrillic letter against two ASCII bytes, one
// letter changed, a letter split between the two parts of a joined lookup)
// is not taken for a listed one.
TEST(WordTable, EveryKeyFormFindsExactlyItsKeys) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"Cyrillic", {"дом", "ёж", "ab-c", "ѿ", "Ѐ"}, {"дым", "ab", "abcd", "ёжик", "е", "ж"}},
      {"ASCII", {"dom", "ab", "x-y'z"}, {"dim", "a", "abc", "д"}},
      {"UTF-8", {"дом", "café", "ґанок", "ab"}, {"дым", "cafe", "ганок", "д"}},
      {"invalid UTF-8", {"дом", std::string("\xd0", 1), "\xff\xfe"}, {"до", "\xd0\xbe"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WordTableBuilder builder;
    const std::uint32_t values[] = {0, 127, 128, 16384, 0xffffffff};
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      ASSERT_TRUE(builder.insert(c.keys[i], values[i % std::size(values)]));
    }
    const BuiltTable built = build(builder);
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      EXPECT_EQ(built.table.find(c.keys[i]), values[i % std::size(values)]) << c.keys[i];
      const std::string_view key = c.keys[i];
      for (std::size_t split = 0; split <= key.size(); ++split) {
        EXPECT_TRUE(
            built.table.containsJoined(wordHashPrefix(key.substr(0, split)), key.substr(split)))
            << c.keys[i] << " " << split;
      }
    }
    for (const std::string& key : c.absent) EXPECT_FALSE(built.table.contains(key)) << key;
  }
}

// A table of one key stored in the compact form, put where a lookup of word
// leads: in word's first slot, with word's tag, behind a filter that lets
// everything through. Only the comparison of the key's bytes then decides.
std::string tableRoutingTo(std::string_view word, std::string_view compactKey,
                           std::uint8_t utf8Length) {
  constexpr std::uint32_t kSlots = 64;
  constexpr std::uint32_t kFilterWords = 8;
  const std::uint64_t hash = wordTableHash(word);
  const std::uint32_t tag = std::max<std::uint32_t>(static_cast<std::uint32_t>(hash >> 56), 1);
  std::string bytes;
  const auto add32 = [&bytes](std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(v >> shift));
  };
  for (const std::uint32_t field :
       {kSlots, 1u, kFilterWords, static_cast<std::uint32_t>(compactKey.size() + 2), 1u}) {
    add32(field);
  }
  const std::uint64_t home = (hash & 0xffffffffu) * kSlots >> 32;
  for (std::uint32_t i = 0; i < kSlots; ++i) add32(i == home ? tag << 24 : 0);
  bytes.append(kFilterWords * 8, '\xff');
  bytes.push_back(static_cast<char>(utf8Length));
  bytes.push_back(7);  // the value
  bytes.append(compactKey);
  return bytes;
}

TEST(WordTable, CompactKeyMatchesOnlyItsOwnUtf8Bytes) {
  struct Case {
    std::string_view word;
    std::string_view compactKey;
    std::uint8_t utf8Length;
    bool found;
  };
  // дом is 0xb4 0xbe 0xbc, ѿ (U+047F) 0xff, привет 0xbf 0xc0 0xb8 0xb2 0xb5
  // 0xc2 (long enough to be compared four letters at a time); ѿ and п
  // differ in their first UTF-8 byte only, о and п in their second.
  const Case cases[] = {
      {"дом", "\xb4\xbe\xbc", 6, true},
      {"дым", "\xb4\xbe\xbc", 6, false},
      {"дон", "\xb4\xbe\xbc", 6, false},
      {"до", "\xb4\xbe\xbc", 6, false},
      {"ѿ", "\xff", 2, true},
      {"ab", "\xff", 2, false},
      {"Ѿ", "\xff", 2, false},
      {"\xd0\xbf", "\xff", 2, false},
      {"a-b", "a-b", 3, true},
      {"a-c", "a-b", 3, false},
      {"aд", "a\xb4", 3, true},
      {"дa", "a\xb4", 3, false},
      {"привет", "\xbf\xc0\xb8\xb2\xb5\xc2", 12, true},
      {"ѿривет", "\xbf\xc0\xb8\xb2\xb5\xc2", 12, false},
      {"оривет", "\xbf\xc0\xb8\xb2\xb5\xc2", 12, false},
      {"приеет", "\xbf\xc0\xb8\xb2\xb5\xc2", 12, false},
      {"привед", "\xbf\xc0\xb8\xb2\xb5\xc2", 12, false},
      {"приветик", "\xbf\xc0\xb8\xb2\xb5\xc2\xb8\xba", 16, true},
      {"привет-ок", "\xbf\xc0\xb8\xb2\xb5\xc2-\xbe\xba", 17, true},
      {"привет-ол", "\xbf\xc0\xb8\xb2\xb5\xc2-\xbe\xba", 17, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const std::string bytes = tableRoutingTo(c.word, c.compactKey, c.utf8Length);
    std::size_t used = 0;
    const std::optional<WordTable> table = WordTable::view(bytes, used);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->find(c.word), c.found ? std::optional<std::uint32_t>(7) : std::nullopt);
    for (std::size_t split = 0; split <= c.word.size(); ++split) {
      EXPECT_EQ(
          table->containsJoined(wordHashPrefix(c.word.substr(0, split)), c.word.substr(split)),
          c.found)
          << split;
    }
  }
}

// The slots address the key records with 24 bits: a builder turns away the
// key that would not fit, and the table it writes still finds every key it
// took.
TEST(WordTable, KeysBeyondTheAddressableBytesAreNotAdded) {
  WordTableBuilder builder;
  const std::string filler(60 * 1024, 'x');
  std::uint32_t added = 0;
  while (builder.fits(filler + std::to_string(added))) {
    ASSERT_TRUE(builder.insert(filler + std::to_string(added), added));
    ++added;
  }
  EXPECT_FALSE(builder.insert(filler + std::to_string(added), added));
  EXPECT_GT(added * filler.size(), WordTableBuilder::kMaxKeyBytes - 2 * filler.size());
  EXPECT_TRUE(builder.insert("short", 1)) << "a shorter key may still fit";
  const BuiltTable built = build(builder);
  EXPECT_EQ(built.table.find(filler + std::to_string(added - 1)), added - 1);
  EXPECT_FALSE(built.table.contains(filler + std::to_string(added)));
}

TEST(WordTable, EmptyKeyIsKeyLikeAnyOther) {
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
  for (const std::size_t size : {std::size_t{0}, std::size_t{19}, bytes.size() - 1}) {
    EXPECT_FALSE(WordTable::view(std::string_view(bytes).substr(0, size), used)) << size;
  }
  // A key form that does not exist.
  std::string form = bytes;
  form[16] = 2;
  EXPECT_FALSE(WordTable::view(form, used));
  // No empty slot for a lookup to end at.
  bytes[0] = 1;
  bytes[1] = bytes[2] = bytes[3] = 0;
  EXPECT_FALSE(WordTable::view(bytes, used));
}

// A filter never turns away a key it was given (the fuzzy search relies on
// it to skip lookups), turns away most others once it has room, and holds
// nothing while empty; bytes too short for it are no filter.
TEST(KeyFilter, HoldsEveryKeyAddedAndFewOthers) {
  KeyFilterBuilder builder;
  std::vector<std::string> keys;
  for (int i = 0; i < 5000; ++i) keys.push_back("ключ" + std::to_string(i));
  for (const std::string& key : keys) builder.insert(wordHashPrefix(key).state);
  std::string bytes;
  builder.appendTo(bytes);
  std::size_t used = 0;
  // What follows the filter is not part of it.
  const std::string followed = bytes + "tail";
  const std::optional<KeyFilter> filter = KeyFilter::view(followed, used);
  ASSERT_TRUE(filter);
  EXPECT_EQ(used, bytes.size());
  for (const std::string& key : keys)
    EXPECT_TRUE(filter->mayContainKey(wordHashPrefix(key))) << key;
  int passed = 0;
  for (int i = 0; i < 5000; ++i)
    passed += filter->mayContainKey(wordHashPrefix("иное" + std::to_string(i)));
  EXPECT_LT(passed, 5000 / 5);

  std::string empty;
  KeyFilterBuilder().appendTo(empty);
  const std::optional<KeyFilter> none = KeyFilter::view(empty, used);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->mayContainKey(wordHashPrefix("")));
  EXPECT_FALSE(KeyFilter().mayContainKey(wordHashPrefix("ключ1")));

  EXPECT_FALSE(KeyFilter::view(bytes.substr(0, bytes.size() - 1), used));
  EXPECT_FALSE(KeyFilter::view("\x03\0\0\0", used));  // not a power of two
}

}  // namespace
}  // namespace tavo::detect
