/*
 * Answers character-class questions and maps letter case by table lookup. Code points below
 * kDirectLimit index an array; higher ones are found by binary search, among runs that share
 * property bits or ranges that share a delta. toLowerFull tries a list of exceptions first and
 * falls back to toLowerSimple. The searches need their tables sorted in ascending order.
 */
#include "unicode/unicode.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>

#include "unicode/unicode_tables.h"

namespace tavo::unicode {
namespace {

using tables::CaseRange;
using tables::kDirectLimit;

// toLowerFull copies up to the table's length into an array sized by the public constant, so the
// two must agree.
static_assert(kMaxFullLower == tables::kMaxFullLower);

std::uint8_t properties(char32_t c) {
  if (c < kDirectLimit) return tables::kDirectProperties[c];
  if (c > kMaxCodePoint) return 0;
  // The last run whose first code point is <= c. Property bits sit in the low
  // byte, so c << 8 | 0xFF sorts after every run starting at c.
  const std::uint32_t key = static_cast<std::uint32_t>(c) << 8 | 0xFFu;
  const auto* runs = std::begin(tables::kPropertyRuns);
  const auto* next = std::upper_bound(runs, std::end(tables::kPropertyRuns), key);
  // std::prev needs an entry at or below the key, so the first run must start no higher than
  // kDirectLimit.
  return static_cast<std::uint8_t>(*std::prev(next) & 0xFFu);
}

bool has(char32_t c, tables::PropertyBit bit) {
  return (properties(c) & bit) != 0;
}

char32_t mapByRanges(char32_t c, std::span<const CaseRange> ranges) {
  const auto it = std::lower_bound(ranges.begin(), ranges.end(), c,
                                   [](const CaseRange& r, char32_t v) { return r.last < v; });
  if (it == ranges.end() || c < it->first) return c;
  // Stride 2 covers alternating pairs. With first 0x460 and delta 1, 0x460 maps to 0x461, while
  // 0x461 lies at an odd distance and stays.
  if (it->stride == 2 && (c - it->first) % 2 != 0) return c;
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + it->delta);
}

char32_t mapByDelta(char32_t c, const std::int16_t (&direct)[kDirectLimit],
                    std::span<const CaseRange> ranges) {
  // Added as signed numbers because a delta can be negative.
  if (c < kDirectLimit) return static_cast<char32_t>(static_cast<std::int32_t>(c) + direct[c]);
  if (c > kMaxCodePoint) return c;
  return mapByRanges(c, ranges);
}

}  // namespace

bool isWhiteSpace(char32_t c) {
  return has(c, tables::kWhiteSpace);
}
bool isLetter(char32_t c) {
  return has(c, tables::kLetter);
}
bool isDecimalDigit(char32_t c) {
  return has(c, tables::kDecimalDigit);
}
bool isPunct(char32_t c) {
  return has(c, tables::kPunct);
}
bool isGraphic(char32_t c) {
  return has(c, tables::kGraphic);
}
bool isLatin(char32_t c) {
  return has(c, tables::kLatin);
}
bool isCyrillic(char32_t c) {
  return has(c, tables::kCyrillic);
}

char32_t toLowerSimple(char32_t c) {
  return mapByDelta(c, tables::kDirectLowerDelta, tables::kLowerRanges);
}

char32_t foldSimple(char32_t c) {
  return mapByDelta(c, tables::kDirectFoldDelta, tables::kFoldRanges);
}

std::size_t toLowerFull(char32_t c, char32_t (&out)[kMaxFullLower]) {
  const auto& exceptions = tables::kFullLowerExceptions;
  const auto* it =
      std::lower_bound(std::begin(exceptions), std::end(exceptions), c,
                       [](const tables::FullLower& e, char32_t v) { return e.cp < v; });
  if (it != std::end(exceptions) && it->cp == c) {
    std::copy_n(it->mapped, it->length, out);
    return it->length;
  }
  out[0] = toLowerSimple(c);
  return 1;
}

}  // namespace tavo::unicode
