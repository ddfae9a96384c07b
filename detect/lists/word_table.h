// A read-only hash table from short strings to 32-bit values for the word
// lists, used in place from its serialised bytes: the built-in lists are
// compiled into the executable in this form (tools/gen_dict_image.py writes
// the same bytes as WordTableBuilder), so loading one is no work at all and
// its pages are shared and read in only when a lookup touches them.
//
// Layout, all integers little-endian:
//   u32 slot count, u32 key count, u32 filter words (a power of two),
//   u32 key bytes, u32 key form (0: UTF-8 as given; 1: one byte per code
//   point, see below);
//   the slots: per slot a u32, the offset of its key record in the low 24
//   bits and an 8-bit hash tag above them (0 as a whole: empty);
//   the filter: u64 words, two bits per key chosen by its hash;
//   the key records: per key its length in UTF-8 bytes and its value, both
//   as LEB128 varints, then its bytes.
// Key form 1, chosen when it makes the keys shorter and every key is ASCII
// or Cyrillic of U+0400..U+047F (all of Russian), stores such a letter as
// the one byte 0x80 + (code point - 0x400): a Russian word takes half the
// bytes. Keys are hashed as UTF-8 either way.
// Linear probing from slot (low 32 bits of the hash * slot count) >> 32 in
// a table three quarters full (two or three probes, within a cache line,
// for a present key). Most lookups are misses
// (the candidates of a fuzzy search, the forms the morphology tries), so the
// small filter answers most of them before the slots are touched. The
// records keep the order of insertion, so the frequent words of a list
// ordered by frequency share a few pages, and each word's value sits beside
// its bytes: memory a lookup touches is the filter, the slots and little
// more.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tavo::detect {
inline namespace lists {

// The hash of a key in a serialised table (FNV-1a, then a final mix so that
// the low bits, which pick the slot, depend on every bit).
std::uint64_t wordTableHash(std::string_view key);

// The hash state after the first bytes of keys, so that keys sharing those
// bytes (a base with each of its endings) hash them once.
struct WordHashPrefix {
  std::string_view bytes;
  std::uint64_t state = 0;
};
WordHashPrefix wordHashPrefix(std::string_view bytes);
// The hash states after each prefix of text, so that all its prefixes are
// hashed in one pass: states[k] after its first k bytes, written for k from
// known + 1 to text.size(); states[known] must hold (states[0] is
// wordHashPrefix({}).state).
void wordHashStates(std::string_view text, std::size_t known, std::uint64_t* states);

class WordTable {
 public:
  // The empty table.
  WordTable() = default;

  // The table serialised at the start of bytes, which must outlive it, and
  // how many bytes it takes; nullopt when the bytes are too short for the
  // table their header describes. The slots and records are trusted: the
  // bytes come from WordTableBuilder or the generator, and reading them is
  // left to the lookups, so that a table costs nothing until it is used.
  static std::optional<WordTable> view(std::string_view bytes, std::size_t& used);

  // The value stored with key.
  std::optional<std::uint32_t> find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key).has_value(); }
  // False when no key is a prefix of text that ends at a code point
  // boundary and has at least minCodePoints code points; true when one may
  // be (the filter alone answers, hashing text once).
  bool mayHoldPrefixOf(std::string_view text, std::size_t minCodePoints) const;
  // Whether prefix.bytes followed by suffix is a key, without joining them.
  bool containsJoined(const WordHashPrefix& prefix, std::string_view suffix) const;
  // The filter's answer for the key key.bytes alone: false when it is no
  // key, true when it may be.
  bool mayContainKey(const WordHashPrefix& key) const;

  std::size_t size() const { return keyCount_; }

 private:
  // Inlined: every lookup asks it first, most of them nothing more.
  [[gnu::always_inline]] inline bool mayContain(std::uint64_t hash) const;
  // The record of the key with hash made of the two parts, or null; asked
  // only for a hash the filter let through, so that the misses it turns
  // away (most lookups) cost no call.
  const unsigned char* findRecord(std::uint64_t hash, std::string_view first,
                                  std::string_view second) const;

  const unsigned char* slots_ = nullptr;
  const unsigned char* filter_ = nullptr;
  const unsigned char* keys_ = nullptr;
  std::uint32_t slotCount_ = 0;
  std::uint32_t keyCount_ = 0;
  std::uint32_t filterWords_ = 0;
  std::uint32_t keyBytes_ = 0;
  bool compactKeys_ = false;
};

// A filter of keys alone (two bits per key of its hash, as in a
// WordTable's filter), read in place: the Russian image keeps in one the
// prefixes of its words, so that the fuzzy search turns away an edit that
// no listed word begins with without looking anything up.
//
// Layout: u32 filter words (a power of two; 0: the empty filter), then the
// u64 words.
class KeyFilter {
 public:
  // The empty filter, which holds no key.
  KeyFilter() = default;

  // The filter at the start of bytes, which must outlive it, and how many
  // bytes it takes; nullopt when the bytes are too short for it.
  static std::optional<KeyFilter> view(std::string_view bytes, std::size_t& used);

  // False when key.bytes was never added, true when it may have been.
  bool mayContainKey(const WordHashPrefix& key) const;

 private:
  const unsigned char* words_ = nullptr;
  std::uint32_t wordCount_ = 0;
};

// Collects the keys of a KeyFilter and writes it.
class KeyFilterBuilder {
 public:
  // Adds the key whose hash state (wordHashPrefix) is state.
  void insert(std::uint64_t state);
  // Appends the serialised filter: at least six bits for each of the keys'
  // distinct hashes.
  void appendTo(std::string& out) const;

 private:
  std::unordered_set<std::uint64_t> hashes_;
};

// Collects keys with values, then writes them as a table WordTable reads.
class WordTableBuilder {
 public:
  // The most bytes the key records of one table may take: the slots
  // address them with 24 bits.
  static constexpr std::size_t kMaxKeyBytes = std::size_t{1} << 24;

  // Adds key with value unless the key is present; answers whether it was
  // added (a present key keeps its value). A key that does not fit is not
  // added either.
  bool insert(std::string_view key, std::uint32_t value);
  // Whether key, when not present, can still be added within kMaxKeyBytes.
  bool fits(std::string_view key) const;

  std::size_t size() const { return keys_.size(); }

  // Appends the serialised table; the same keys inserted in the same order
  // give the same bytes.
  void appendTo(std::string& out) const;

 private:
  struct Key {
    std::string text;
    std::uint32_t value = 0;
  };
  std::vector<Key> keys_;
  std::unordered_set<std::string> seen_;
  // The bytes of the records with the keys as UTF-8, the larger form.
  std::size_t keyBytes_ = 0;
};

}  // namespace lists
}  // namespace tavo::detect
