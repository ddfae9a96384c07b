// A hash table from short strings to 32-bit values for the word lists: built
// once at load time, then only read. Keys are copied into one block of bytes
// and each slot holds a key's offset, length and hash tag with its value, so
// a lookup reads one or two adjacent slots and, on a match, the key's bytes.
// Linear probing in a power-of-two table kept at most three quarters full
// (about two probes, within a cache line or two, for a present key). Most
// lookups are misses (the candidates of a fuzzy search, the forms the
// morphology tries), so a small bit filter that stays in cache answers most
// of them before the table is touched.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavo::detect {

class WordTable {
 public:
  // Room for expected keys of expectedBytes in all without growing.
  explicit WordTable(std::size_t expected = 0, std::size_t expectedBytes = 0);

  // Adds key with value unless the key is present; answers whether it was
  // added (a present key keeps its value).
  bool insert(std::string_view key, std::uint32_t value);

  // The value stored with key, or null.
  const std::uint32_t* find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  std::size_t size() const { return size_; }
  // Total bytes of all keys.
  std::size_t keyBytes() const { return bytes_.size(); }

 private:
  struct Slot {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    std::uint32_t tag = 0;  // 0: empty
    std::uint32_t value = 0;
  };

  static std::uint64_t hashOf(std::string_view key);
  static std::uint32_t tagOf(std::uint64_t hash) {
    return static_cast<std::uint32_t>(hash >> 32) | 1u;
  }
  // The slot holding key, or the empty slot where it would go.
  std::size_t probe(std::string_view key, std::uint64_t hash) const;
  void grow();

  // Two bits per key, chosen by its hash; a key with either bit clear is absent.
  bool mayContain(std::uint64_t hash) const;
  void addToFilter(std::uint64_t hash);

  std::vector<Slot> slots_;
  std::vector<std::uint64_t> filter_;
  std::string bytes_;
  std::size_t size_ = 0;
};

}  // namespace tavo::detect
