#include "detect/word_table.h"

#include <cstring>
#include <functional>

namespace tavo::detect {

namespace {

constexpr std::size_t kMinSlots = 64;
// At most three keys in four slots.
constexpr std::size_t kLoadNumerator = 3;
constexpr std::size_t kLoadDenominator = 4;
// Eight filter bits per slot, at least ten per key: with two bits set per
// key, fewer than one miss in thirty gets past the filter.
constexpr std::size_t kFilterBitsPerSlot = 8;
constexpr std::size_t kBitsPerWord = 64;

bool overloaded(std::size_t keys, std::size_t slots) {
  return keys * kLoadDenominator > slots * kLoadNumerator;
}

std::size_t slotsFor(std::size_t keys) {
  std::size_t slots = kMinSlots;
  while (overloaded(keys, slots)) slots *= 2;
  return slots;
}

std::size_t filterWordsFor(std::size_t slots) {
  return slots * kFilterBitsPerSlot / kBitsPerWord;
}

}  // namespace

WordTable::WordTable(std::size_t expected, std::size_t expectedBytes)
    : slots_(slotsFor(expected)), filter_(filterWordsFor(slots_.size())) {
  bytes_.reserve(expectedBytes);
}

std::uint64_t WordTable::hashOf(std::string_view key) {
  return std::hash<std::string_view>{}(key);
}

std::size_t WordTable::probe(std::string_view key, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  const std::uint32_t tag = tagOf(hash);
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.tag == 0) return i;
    if (slot.tag == tag && slot.length == key.size() &&
        std::memcmp(bytes_.data() + slot.offset, key.data(), key.size()) == 0) {
      return i;
    }
  }
}

bool WordTable::mayContain(std::uint64_t hash) const {
  const std::size_t mask = filter_.size() * kBitsPerWord - 1;
  const std::size_t first = hash & mask;
  const std::size_t second = (hash >> 32) & mask;
  return (filter_[first / kBitsPerWord] >> (first % kBitsPerWord) & 1u) != 0 &&
         (filter_[second / kBitsPerWord] >> (second % kBitsPerWord) & 1u) != 0;
}

void WordTable::addToFilter(std::uint64_t hash) {
  const std::size_t mask = filter_.size() * kBitsPerWord - 1;
  const std::size_t first = hash & mask;
  const std::size_t second = (hash >> 32) & mask;
  filter_[first / kBitsPerWord] |= std::uint64_t{1} << (first % kBitsPerWord);
  filter_[second / kBitsPerWord] |= std::uint64_t{1} << (second % kBitsPerWord);
}

const std::uint32_t* WordTable::find(std::string_view key) const {
  const std::uint64_t hash = hashOf(key);
  if (!mayContain(hash)) return nullptr;
  const Slot& slot = slots_[probe(key, hash)];
  return slot.tag == 0 ? nullptr : &slot.value;
}

bool WordTable::insert(std::string_view key, std::uint32_t value) {
  if (overloaded(size_ + 1, slots_.size())) grow();
  const std::uint64_t hash = hashOf(key);
  Slot& slot = slots_[probe(key, hash)];
  if (slot.tag != 0) return false;
  slot = {static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint32_t>(key.size()),
          tagOf(hash), value};
  bytes_.append(key);
  addToFilter(hash);
  ++size_;
  return true;
}

void WordTable::grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  filter_.assign(filterWordsFor(slots_.size()), 0);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.tag == 0) continue;
    const std::uint64_t hash = hashOf(std::string_view(bytes_.data() + slot.offset, slot.length));
    std::size_t i = hash & mask;
    while (slots_[i].tag != 0) i = (i + 1) & mask;
    slots_[i] = slot;
    addToFilter(hash);
  }
}

}  // namespace tavo::detect
