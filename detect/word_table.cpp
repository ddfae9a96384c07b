/*
 * Writes a set of keys with 32-bit values as one flat block of bytes and looks keys up in such a
 * block without unpacking it. WordTableBuilder collects distinct keys and appendTo lays out
 * header, slots, filter and key records; WordTable::view checks the header and points into the
 * same bytes. A lookup hashes the key, asks the filter, then probes the slots and compares the
 * record. Both sides must share the hash, the tag, the filter bits and the probe order, or stored
 * keys are no longer found.
 */
#include "detect/word_table.h"

#include <cstring>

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

constexpr std::size_t kHeaderBytes = 16;
// A slot is the offset of a key's record within the key block, then the tag of its hash.
constexpr std::size_t kSlotBytes = 8;
constexpr std::size_t kFilterWordBytes = 8;
// A record is the value, the key's length in bytes, then the key itself.
constexpr std::size_t kKeyRecordHeaderBytes = 8;

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
constexpr std::uint64_t kMixMultiplier = 0xff51afd7ed558ccdull;

// Assembles the number byte by byte, low byte first, since records follow keys of any length and
// so start at unaligned addresses. Bytes 01 02 00 00 give 513.
std::uint32_t read32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t read64(const unsigned char* p) {
  return static_cast<std::uint64_t>(read32(p)) | static_cast<std::uint64_t>(read32(p + 4)) << 32;
}

void append32(std::string& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(v >> shift & 0xff));
}

void append64(std::string& out, std::uint64_t v) {
  append32(out, static_cast<std::uint32_t>(v));
  append32(out, static_cast<std::uint32_t>(v >> 32));
}

// The lowest bit is forced on because tag 0 marks an empty slot. Hashes whose upper halves are 2
// and 3 therefore share tag 3, one reason a matching tag still needs the key compared.
std::uint32_t tagOf(std::uint64_t hash) {
  return static_cast<std::uint32_t>(hash >> 32) | 1u;
}

bool overloaded(std::size_t keys, std::size_t slots) {
  return keys * kLoadDenominator > slots * kLoadNumerator;
}

// Doubling from kMinSlots keeps the count a power of two, which the masks rely on. 48 keys fit 64
// slots (192 against 192); 49 make 196 and take 128.
std::size_t slotsFor(std::size_t keys) {
  std::size_t slots = kMinSlots;
  while (overloaded(keys, slots)) slots *= 2;
  return slots;
}

// The two filter bits of a hash in a filter of filterBits (a power of two).
std::size_t firstFilterBit(std::uint64_t hash, std::size_t filterBits) {
  return static_cast<std::size_t>(hash & (filterBits - 1));
}
std::size_t secondFilterBit(std::uint64_t hash, std::size_t filterBits) {
  return static_cast<std::size_t>((hash >> 32) & (filterBits - 1));
}

// Takes one byte at a time, so hashing a prefix and carrying on with a suffix gives the state of
// the joined text. The final mixing is kept apart in finishHash, because a mixed state cannot be
// continued.
std::uint64_t continueHash(std::uint64_t state, std::string_view bytes) {
  for (const char c : bytes) {
    state ^= static_cast<unsigned char>(c);
    state *= kFnvPrime;
  }
  return state;
}

// Multiplication carries bits only upwards, so the shifts fold the high bits into the low ones,
// which choose the slot and the first filter bit.
std::uint64_t finishHash(std::uint64_t state) {
  state ^= state >> 33;
  state *= kMixMultiplier;
  state ^= state >> 33;
  return state;
}

// memcmp, but for empty text too, whose data may be null.
bool equalBytes(const unsigned char* bytes, std::string_view text) {
  return text.empty() || std::memcmp(bytes, text.data(), text.size()) == 0;
}

}  // namespace

std::uint64_t wordTableHash(std::string_view key) {
  return finishHash(continueHash(kFnvOffset, key));
}

WordHashPrefix wordHashPrefix(std::string_view bytes) {
  return {bytes, continueHash(kFnvOffset, bytes)};
}

// states[i] is the unfinished hash of the first i bytes. states[known] must be filled in already,
// and the array needs text.size() + 1 entries: for a four-byte text with known 2, entries 3 and 4
// are written.
void wordHashStates(std::string_view text, std::size_t known, std::uint64_t* states) {
  for (std::size_t i = known; i < text.size(); ++i) {
    states[i + 1] = continueHash(states[i], text.substr(i, 1));
  }
}

// The table keeps pointers into bytes, which must outlive it. Bytes past the table are allowed,
// and used, set only on success, tells where it ends.
std::optional<WordTable> WordTable::view(std::string_view bytes, std::size_t& used) {
  if (bytes.size() < kHeaderBytes) return std::nullopt;
  const auto* base = reinterpret_cast<const unsigned char*>(bytes.data());
  WordTable table;
  table.slotCount_ = read32(base);
  table.keyCount_ = read32(base + 4);
  table.filterWords_ = read32(base + 8);
  table.keyBytes_ = read32(base + 12);
  const std::uint64_t slots = table.slotCount_;
  const std::uint64_t filterWords = table.filterWords_;
  // Powers of two let a mask stand in for the remainder. Fewer keys than slots means an empty slot
  // remains, which is what ends the probe for an absent key.
  if (slots == 0 || (slots & (slots - 1)) != 0 || filterWords == 0 ||
      (filterWords & (filterWords - 1)) != 0 || table.keyCount_ >= slots) {
    return std::nullopt;
  }
  // The counts were widened to 64 bits above, so this sum cannot wrap before it is compared with
  // the size.
  const std::uint64_t total =
      kHeaderBytes + slots * kSlotBytes + filterWords * kFilterWordBytes + table.keyBytes_;
  if (total > bytes.size()) return std::nullopt;
  table.slots_ = base + kHeaderBytes;
  table.filter_ = table.slots_ + slots * kSlotBytes;
  table.keys_ = table.filter_ + filterWords * kFilterWordBytes;
  used = static_cast<std::size_t>(total);
  return table;
}

bool WordTable::mayContain(std::uint64_t hash) const {
  const std::size_t bits = std::size_t{filterWords_} * kBitsPerWord;
  const std::size_t first = firstFilterBit(hash, bits);
  const std::size_t second = secondFilterBit(hash, bits);
  // Bit 130, for example, is bit 2 of filter word 2, which starts at byte 16.
  return (read64(filter_ + first / kBitsPerWord * kFilterWordBytes) >> (first % kBitsPerWord) &
          1u) != 0 &&
         (read64(filter_ + second / kBitsPerWord * kFilterWordBytes) >> (second % kBitsPerWord) &
          1u) != 0;
}

// The key is sought as first followed by second, so a joined word needs no string of its own; hash
// must be that of the joined bytes.
const unsigned char* WordTable::findRecord(std::uint64_t hash, std::string_view first,
                                           std::string_view second) const {
  if (slotCount_ == 0 || !mayContain(hash)) return nullptr;
  const std::uint32_t tag = tagOf(hash);
  const std::size_t mask = slotCount_ - 1;
  // Starts at the slot the low hash bits name and wraps from the last slot to the first, as
  // appendTo does when placing keys.
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const unsigned char* slot = slots_ + i * kSlotBytes;
    const std::uint32_t slotTag = read32(slot + 4);
    if (slotTag == 0) return nullptr;
    if (slotTag != tag) continue;
    const unsigned char* record = keys_ + read32(slot);
    const unsigned char* key = record + kKeyRecordHeaderBytes;
    if (read32(record + 4) == first.size() + second.size() && equalBytes(key, first) &&
        equalBytes(key + first.size(), second)) {
      return record;
    }
  }
}

std::optional<std::uint32_t> WordTable::find(std::string_view key) const {
  const unsigned char* record = findRecord(wordTableHash(key), key, {});
  if (record == nullptr) return std::nullopt;
  return read32(record);
}

// Asks the filter alone, so true may be a false alarm, while false rules out every whole-character
// prefix of at least minCodePoints, text itself included.
bool WordTable::mayHoldPrefixOf(std::string_view text, std::size_t minCodePoints) const {
  if (slotCount_ == 0) return false;
  std::uint64_t state = kFnvOffset;
  std::size_t codePoints = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    state = continueHash(state, text.substr(i, 1));
    // A character ends where the next byte is not a UTF-8 continuation byte (10xxxxxx), so a hash
    // taken inside a character is never tested.
    const bool boundary =
        i + 1 == text.size() || (static_cast<unsigned char>(text[i + 1]) & 0xc0) != 0x80;
    if (boundary && ++codePoints >= minCodePoints && mayContain(finishHash(state))) return true;
  }
  return false;
}

bool WordTable::containsJoined(const WordHashPrefix& prefix, std::string_view suffix) const {
  return findRecord(finishHash(continueHash(prefix.state, suffix)), prefix.bytes, suffix) !=
         nullptr;
}

bool WordTable::mayContainKey(const WordHashPrefix& key) const {
  return slotCount_ != 0 && mayContain(finishHash(key.state));
}

// A repeated key is refused before keys_ changes, so the first value stays and appendTo meets each
// key once.
bool WordTableBuilder::insert(std::string_view key, std::uint32_t value) {
  if (!seen_.emplace(key).second) return false;
  keys_.push_back({std::string(key), value});
  return true;
}

void WordTableBuilder::appendTo(std::string& out) const {
  const std::size_t slotCount = slotsFor(keys_.size());
  const std::size_t filterBits = slotCount * kFilterBitsPerSlot;
  std::vector<std::uint32_t> offsets(slotCount, 0);
  std::vector<std::uint32_t> tags(slotCount, 0);
  std::vector<std::uint64_t> filter(filterBits / kBitsPerWord, 0);
  std::string records;
  const std::size_t mask = slotCount - 1;
  for (const Key& key : keys_) {
    const std::uint64_t hash = wordTableHash(key.text);
    std::size_t i = hash & mask;
    while (tags[i] != 0) i = (i + 1) & mask;
    // Offsets count from the start of the key block, so they hold wherever the table lands in out.
    offsets[i] = static_cast<std::uint32_t>(records.size());
    tags[i] = tagOf(hash);
    for (const std::size_t bit :
         {firstFilterBit(hash, filterBits), secondFilterBit(hash, filterBits)}) {
      filter[bit / kBitsPerWord] |= std::uint64_t{1} << (bit % kBitsPerWord);
    }
    append32(records, key.value);
    append32(records, static_cast<std::uint32_t>(key.text.size()));
    records.append(key.text);
  }
  append32(out, static_cast<std::uint32_t>(slotCount));
  append32(out, static_cast<std::uint32_t>(keys_.size()));
  append32(out, static_cast<std::uint32_t>(filter.size()));
  append32(out, static_cast<std::uint32_t>(records.size()));
  for (std::size_t i = 0; i < slotCount; ++i) {
    append32(out, offsets[i]);
    append32(out, tags[i]);
  }
  for (const std::uint64_t word : filter) append64(out, word);
  out.append(records);
}

}  // namespace tavo::detect
