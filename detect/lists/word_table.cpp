#include "detect/lists/word_table.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "unicode/utf8.h"

namespace tavo::detect {
inline namespace lists {

namespace {

constexpr std::size_t kMinSlots = 64;
// Three keys in four slots, as close as the key count allows: the slot
// count need not be a power of two, so the table is no larger than that.
constexpr std::size_t kLoadNumerator = 3;
constexpr std::size_t kLoadDenominator = 4;
// At least eight filter bits per slot (the filter's size is a power of two),
// at least ten per key: with two bits set per key, fewer than one miss in
// thirty gets past the filter.
constexpr std::size_t kFilterBitsPerSlot = 8;
// A KeyFilter takes at least six bits per key (about one miss in fifteen
// gets past it): it is consulted only by the fuzzy search, and its pages
// are read in only as that touches them.
constexpr std::size_t kBitsPerFilterKey = 6;
constexpr std::size_t kBitsPerWord = 64;

constexpr std::size_t kHeaderBytes = 20;
constexpr std::size_t kSlotBytes = 4;
constexpr std::size_t kFilterWordBytes = 8;
constexpr std::uint32_t kOffsetMask = 0xffffff;
constexpr unsigned kTagShift = 24;

constexpr std::uint32_t kUtf8Keys = 0;
constexpr std::uint32_t kCompactKeys = 1;
// In the compact form a byte from 0x80 up is the code point 0x400 + (byte -
// 0x80), whose UTF-8 form is two bytes: the lead 0xc0 | cp >> 6 (0xd0 or
// 0xd1) and the continuation 0x80 | (cp & 0x3f).
constexpr char32_t kCompactFirst = 0x400;
constexpr char32_t kCompactEnd = 0x480;

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
constexpr std::uint64_t kMixMultiplier = 0xff51afd7ed558ccdull;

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

// The slot's tag: the hash's top byte, never 0 (the empty slot).
std::uint32_t tagOf(std::uint64_t hash) {
  const auto top = static_cast<std::uint32_t>(hash >> 56);
  return top == 0 ? 1u : top;
}

void appendVarint(std::string& out, std::uint64_t v) {
  for (; v >= 0x80; v >>= 7) out.push_back(static_cast<char>((v & 0x7f) | 0x80));
  out.push_back(static_cast<char>(v));
}

// The varint at p, moving p past it. The records come from the builder or
// the generator and are trusted, like the slots.
std::uint64_t readVarint(const unsigned char*& p) {
  // Lengths and most ranks take one byte.
  if (*p < 0x80) return *p++;
  std::uint64_t v = 0;
  for (unsigned shift = 0;; shift += 7) {
    const unsigned char byte = *p++;
    v |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
    if (byte < 0x80) return v;
  }
}

// The key in the compact form, or nullopt when a code point has none.
std::optional<std::string> compactForm(std::string_view key) {
  std::string out;
  out.reserve(key.size());
  for (std::size_t i = 0; i < key.size(); ++i) {
    const auto lead = static_cast<unsigned char>(key[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      continue;
    }
    if ((lead & 0xe0) != 0xc0 || i + 1 == key.size()) return std::nullopt;
    const auto next = static_cast<unsigned char>(key[i + 1]);
    if (!utf8::isContinuationByte(next)) return std::nullopt;
    const char32_t cp = static_cast<char32_t>(lead & 0x1f) << 6 | (next & 0x3f);
    if (cp < kCompactFirst || cp >= kCompactEnd) return std::nullopt;
    out.push_back(static_cast<char>(0x80 + (cp - kCompactFirst)));
    ++i;
  }
  return out;
}

// The UTF-8 bytes of a compact byte from 0x80 up: cp = 0x380 + byte, so the
// lead is 0xd0 below 0xc0 and 0xd1 from it, and the continuation keeps the
// byte's low six bits.
unsigned char compactLead(unsigned char byte) {
  return static_cast<unsigned char>(0xce + (byte >> 6));
}
unsigned char compactContinuation(unsigned char byte) {
  return static_cast<unsigned char>(0x80 | (byte & 0x3f));
}

// Whether the compact key at key, whose UTF-8 form has as many bytes as
// text (checked by the caller), is text. Walking the key in step with text
// never reads past either: both end at the same UTF-8 offset.
bool equalCompact(const unsigned char* key, std::string_view text) {
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const end = t + text.size();
  if constexpr (std::endian::native == std::endian::little) {
    // Four letters at a time, each spread to a 16-bit lane holding its two
    // UTF-8 bytes. Eight bytes of text left means at least four key bytes
    // left (a key byte stands for at most two), so no read passes either.
    while (end - t >= 8) {
      std::uint32_t four = 0;
      std::memcpy(&four, key, sizeof four);
      if ((four & 0x80808080u) != 0x80808080u) break;
      std::uint64_t lanes = four;
      lanes = (lanes | lanes << 16) & 0x0000ffff0000ffffull;
      lanes = (lanes | lanes << 8) & 0x00ff00ff00ff00ffull;
      const std::uint64_t expected = 0x80d080d080d080d0ull | (lanes >> 6 & 0x0001000100010001ull) |
                                     (lanes & 0x003f003f003f003full) << 8;
      std::uint64_t actual = 0;
      std::memcpy(&actual, t, sizeof actual);
      if (actual != expected) return false;
      key += 4;
      t += 8;
    }
  }
  while (t != end) {
    const unsigned char byte = *key++;
    if (byte < 0x80) {
      if (*t++ != byte) return false;
    } else {
      if (t[0] != compactLead(byte) || t[1] != compactContinuation(byte)) return false;
      t += 2;
    }
  }
  return true;
}

// The same for text in two parts, which may split a letter between them.
bool equalCompact(const unsigned char* key, std::string_view first, std::string_view second) {
  if (second.empty()) return equalCompact(key, first);
  std::string_view part = first;
  std::size_t pos = 0;
  const auto matches = [&](unsigned char expected) {
    if (pos == part.size()) {
      part = second;
      pos = 0;
    }
    return static_cast<unsigned char>(part[pos++]) == expected;
  };
  for (std::size_t left = first.size() + second.size(); left > 0;) {
    const unsigned char byte = *key++;
    if (byte < 0x80) {
      if (!matches(byte)) return false;
      --left;
    } else {
      if (!matches(compactLead(byte)) || !matches(compactContinuation(byte))) return false;
      left -= 2;
    }
  }
  return true;
}

std::size_t slotsFor(std::size_t keys) {
  return std::max(kMinSlots, (keys * kLoadDenominator + kLoadNumerator - 1) / kLoadNumerator);
}

std::size_t filterWordsFor(std::size_t slots) {
  std::size_t words = 1;
  while (words * kBitsPerWord < slots * kFilterBitsPerSlot) words *= 2;
  return words;
}

// The slot a hash's probe starts at: its low 32 bits scaled to the slot
// count (a multiply and a shift instead of a division).
std::size_t homeSlot(std::uint64_t hash, std::size_t slotCount) {
  return static_cast<std::size_t>((hash & 0xffffffffu) * slotCount >> 32);
}

// The two filter bits of a hash in a filter of filterBits (a power of two).
std::size_t firstFilterBit(std::uint64_t hash, std::size_t filterBits) {
  return static_cast<std::size_t>(hash & (filterBits - 1));
}
std::size_t secondFilterBit(std::uint64_t hash, std::size_t filterBits) {
  return static_cast<std::size_t>((hash >> 32) & (filterBits - 1));
}

std::uint64_t continueHash(std::uint64_t state, std::string_view bytes) {
  for (const char c : bytes) {
    state ^= static_cast<unsigned char>(c);
    state *= kFnvPrime;
  }
  return state;
}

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

void wordHashStates(std::string_view text, std::size_t known, std::uint64_t* states) {
  for (std::size_t i = known; i < text.size(); ++i) {
    states[i + 1] = continueHash(states[i], text.substr(i, 1));
  }
}

std::optional<WordTable> WordTable::view(std::string_view bytes, std::size_t& used) {
  if (bytes.size() < kHeaderBytes) return std::nullopt;
  const auto* base = reinterpret_cast<const unsigned char*>(bytes.data());
  WordTable table;
  table.slotCount_ = read32(base);
  table.keyCount_ = read32(base + 4);
  table.filterWords_ = read32(base + 8);
  table.keyBytes_ = read32(base + 12);
  const std::uint32_t keyForm = read32(base + 16);
  if (keyForm != kUtf8Keys && keyForm != kCompactKeys) return std::nullopt;
  table.compactKeys_ = keyForm == kCompactKeys;
  const std::uint64_t slots = table.slotCount_;
  const std::uint64_t filterWords = table.filterWords_;
  if (slots == 0 || filterWords == 0 || (filterWords & (filterWords - 1)) != 0 ||
      table.keyCount_ >= slots || table.keyBytes_ > WordTableBuilder::kMaxKeyBytes) {
    return std::nullopt;
  }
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
  return (read64(filter_ + first / kBitsPerWord * kFilterWordBytes) >> (first % kBitsPerWord) &
          1u) != 0 &&
         (read64(filter_ + second / kBitsPerWord * kFilterWordBytes) >> (second % kBitsPerWord) &
          1u) != 0;
}

const unsigned char* WordTable::findRecord(std::uint64_t hash, std::string_view first,
                                           std::string_view second) const {
  const std::uint32_t tag = tagOf(hash);
  const std::size_t length = first.size() + second.size();
  for (std::size_t i = homeSlot(hash, slotCount_);; i = i + 1 == slotCount_ ? 0 : i + 1) {
    const std::uint32_t slot = read32(slots_ + i * kSlotBytes);
    if (slot == 0) return nullptr;
    if (slot >> kTagShift != tag) continue;
    const unsigned char* record = keys_ + (slot & kOffsetMask);
    const unsigned char* key = record;
    if (readVarint(key) != length) continue;
    readVarint(key);  // the value
    if (compactKeys_ ? equalCompact(key, first, second)
                     : equalBytes(key, first) && equalBytes(key + first.size(), second)) {
      return record;
    }
  }
}

std::optional<std::uint32_t> WordTable::find(std::string_view key) const {
  const std::uint64_t hash = wordTableHash(key);
  if (slotCount_ == 0 || !mayContain(hash)) return std::nullopt;
  const unsigned char* record = findRecord(hash, key, {});
  if (record == nullptr) return std::nullopt;
  readVarint(record);  // the length
  return static_cast<std::uint32_t>(readVarint(record));
}

bool WordTable::mayHoldPrefixOf(std::string_view text, std::size_t minCodePoints) const {
  if (slotCount_ == 0) return false;
  std::uint64_t state = kFnvOffset;
  std::size_t codePoints = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    state = continueHash(state, text.substr(i, 1));
    const bool boundary = i + 1 == text.size() || !utf8::isContinuationByte(text[i + 1]);
    if (boundary && ++codePoints >= minCodePoints && mayContain(finishHash(state))) return true;
  }
  return false;
}

bool WordTable::containsJoined(const WordHashPrefix& prefix, std::string_view suffix) const {
  const std::uint64_t hash = finishHash(continueHash(prefix.state, suffix));
  return slotCount_ != 0 && mayContain(hash) && findRecord(hash, prefix.bytes, suffix) != nullptr;
}

namespace {

// The bytes of a key's record with the key as UTF-8.
std::size_t recordBytes(std::string_view key, std::uint32_t value) {
  std::string header;
  appendVarint(header, key.size());
  appendVarint(header, value);
  return header.size() + key.size();
}

}  // namespace

bool WordTableBuilder::fits(std::string_view key) const {
  return keyBytes_ + recordBytes(key, ~std::uint32_t{0}) <= kMaxKeyBytes;
}

std::optional<KeyFilter> KeyFilter::view(std::string_view bytes, std::size_t& used) {
  if (bytes.size() < 4) return std::nullopt;
  const auto* base = reinterpret_cast<const unsigned char*>(bytes.data());
  KeyFilter filter;
  filter.wordCount_ = read32(base);
  const std::uint64_t words = filter.wordCount_;
  if ((words & (words - 1)) != 0 || 4 + words * kFilterWordBytes > bytes.size()) {
    return std::nullopt;
  }
  filter.words_ = base + 4;
  used = static_cast<std::size_t>(4 + words * kFilterWordBytes);
  return filter;
}

bool KeyFilter::mayContainKey(const WordHashPrefix& key) const {
  if (wordCount_ == 0) return false;
  const std::uint64_t hash = finishHash(key.state);
  const std::size_t bits = std::size_t{wordCount_} * kBitsPerWord;
  const std::size_t first = firstFilterBit(hash, bits);
  const std::size_t second = secondFilterBit(hash, bits);
  return (read64(words_ + first / kBitsPerWord * kFilterWordBytes) >> (first % kBitsPerWord) &
          1u) != 0 &&
         (read64(words_ + second / kBitsPerWord * kFilterWordBytes) >> (second % kBitsPerWord) &
          1u) != 0;
}

void KeyFilterBuilder::insert(std::uint64_t state) {
  hashes_.insert(finishHash(state));
}

void KeyFilterBuilder::appendTo(std::string& out) const {
  std::size_t words = 0;
  if (!hashes_.empty()) {
    words = 1;
    while (words * kBitsPerWord < hashes_.size() * kBitsPerFilterKey) words *= 2;
  }
  std::vector<std::uint64_t> filter(words, 0);
  const std::size_t bits = words * kBitsPerWord;
  for (const std::uint64_t hash : hashes_) {
    for (const std::size_t bit : {firstFilterBit(hash, bits), secondFilterBit(hash, bits)}) {
      filter[bit / kBitsPerWord] |= std::uint64_t{1} << (bit % kBitsPerWord);
    }
  }
  append32(out, static_cast<std::uint32_t>(words));
  for (const std::uint64_t word : filter) append64(out, word);
}

bool WordTable::mayContainKey(const WordHashPrefix& key) const {
  return slotCount_ != 0 && mayContain(finishHash(key.state));
}

bool WordTableBuilder::insert(std::string_view key, std::uint32_t value) {
  if (seen_.contains(std::string(key)) || !fits(key)) return false;
  seen_.emplace(key);
  keys_.push_back({std::string(key), value});
  keyBytes_ += recordBytes(key, value);
  return true;
}

void WordTableBuilder::appendTo(std::string& out) const {
  // The compact form when every key has one and it saves bytes.
  std::vector<std::string> compact;
  bool compactKeys = true;
  bool shorter = false;
  for (const Key& key : keys_) {
    std::optional<std::string> form = compactForm(key.text);
    if (!form) {
      compactKeys = false;
      break;
    }
    shorter = shorter || form->size() < key.text.size();
    compact.push_back(std::move(*form));
  }
  compactKeys = compactKeys && shorter;

  const std::size_t slotCount = slotsFor(keys_.size());
  const std::size_t filterBits = filterWordsFor(slotCount) * kBitsPerWord;
  std::vector<std::uint32_t> slots(slotCount, 0);
  std::vector<std::uint64_t> filter(filterBits / kBitsPerWord, 0);
  std::string records;
  for (std::size_t k = 0; k < keys_.size(); ++k) {
    const Key& key = keys_[k];
    const std::uint64_t hash = wordTableHash(key.text);
    std::size_t i = homeSlot(hash, slotCount);
    while (slots[i] != 0) i = i + 1 == slotCount ? 0 : i + 1;
    slots[i] = static_cast<std::uint32_t>(records.size()) | tagOf(hash) << kTagShift;
    for (const std::size_t bit :
         {firstFilterBit(hash, filterBits), secondFilterBit(hash, filterBits)}) {
      filter[bit / kBitsPerWord] |= std::uint64_t{1} << (bit % kBitsPerWord);
    }
    appendVarint(records, key.text.size());
    appendVarint(records, key.value);
    records.append(compactKeys ? compact[k] : key.text);
  }
  append32(out, static_cast<std::uint32_t>(slotCount));
  append32(out, static_cast<std::uint32_t>(keys_.size()));
  append32(out, static_cast<std::uint32_t>(filter.size()));
  append32(out, static_cast<std::uint32_t>(records.size()));
  append32(out, compactKeys ? kCompactKeys : kUtf8Keys);
  for (const std::uint32_t slot : slots) append32(out, slot);
  for (const std::uint64_t word : filter) append64(out, word);
  out.append(records);
}

}  // namespace lists
}  // namespace tavo::detect
