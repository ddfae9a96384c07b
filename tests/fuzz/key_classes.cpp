/*
 * Groups the characters that share a key into classes and compares texts by them. The constructor
 * merges characters with union-find, first from the conversions, then from the two key tables, and
 * then records which characters were left untouched. The free functions query one shared instance.
 * Merging is transitive: @ joins " and " joins Э, so @ and Э share a class.
 */
#include "tests/fuzz/key_classes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <numeric>

#include "layout/layout_conversion.h"
#include "layout/punctuation_conversion.h"
#include "unicode/unicode.h"
#include "unicode/utf8.h"

namespace tavo::fuzz {

namespace {

// Every character that a conversion reads or writes lies below this bound,
// except the numero sign, which takes the slot just past it.
constexpr char32_t kTableEnd = 0x500;
constexpr char32_t kNumero = 0x2116;
constexpr char32_t kNumeroSlot = kTableEnd;
constexpr std::size_t kSlots = kTableEnd + 1;

class KeyClasses {
 public:
  KeyClasses() {
    std::iota(parent_.begin(), parent_.end(), char32_t{0});
    for (char32_t c = 1; c < kTableEnd; ++c) {
      // A conversion returns 0 when it has no mapping, and join ignores that 0.
      join(c, layout::kEnglishRussian.toOther(c));
      join(c, layout::kEnglishRussian.toEnglish(c));
      join(c, layout::kEnglishRussian.shiftedDigitSymbol(c));
    }
    // The same index is the same physical key in both tables.
    for (std::size_t i = 0; i < layout::kMainKeyCount; ++i) {
      join(layout::kUsEnglishKeys[i].plain, layout::kStandardRussianKeys[i].plain);
      join(layout::kUsEnglishKeys[i].shifted, layout::kStandardRussianKeys[i].shifted);
    }
    for (char32_t c = 1; c < kTableEnd; ++c) {
      // Must follow the joins. A character joined with itself counts as a member too, so one that
      // a key types on both layouts is not inert.
      const std::string one = utf8::encode(c);
      inert_[c] = find(c) == c && isAlone(c) && layout::kEnglishRussian.toOther(one) == one &&
                  layout::kEnglishRussian.toEnglish(one) == one;
    }
  }

  char32_t classOf(char32_t c) {
    // An unjoined № stands for itself, so the internal slot number does not leak out.
    if (c == kNumero) return find(kNumeroSlot) == kNumeroSlot ? kNumero : find(kNumeroSlot);
    return c < kTableEnd ? find(c) : c;
  }

  bool inert(char32_t c) const {
    if (c == kNumero) return false;
    return c >= kTableEnd || (c != 0 && inert_[c]);
  }

 private:
  static char32_t slot(char32_t c) { return c == kNumero ? kNumeroSlot : c; }

  // Halves the path while climbing, so even a lookup writes to parent_.
  char32_t find(char32_t c) {
    while (parent_[c] != c) c = parent_[c] = parent_[parent_[c]];
    return c;
  }

  void join(char32_t a, char32_t b) {
    if (a == 0 || b == 0) return;
    a = slot(a);
    b = slot(b);
    if (a >= kSlots || b >= kSlots) return;
    members_[a] = members_[b] = true;
    const char32_t ra = find(a);
    const char32_t rb = find(b);
    // The smaller root wins. The № slot has the largest index, so it stays a root only while
    // unjoined, which classOf relies on.
    if (ra != rb) parent_[ra < rb ? rb : ra] = ra < rb ? ra : rb;
  }

  bool isAlone(char32_t c) const { return !members_[c]; }

  std::array<char32_t, kSlots> parent_{};
  std::array<bool, kSlots> members_{};
  std::array<bool, kSlots> inert_{};
};

KeyClasses& classes() {
  static KeyClasses kClasses;
  return kClasses;
}

}  // namespace

char32_t keyClass(char32_t c) {
  return classes().classOf(c);
}

bool sameKey(char32_t typed, char32_t shown) {
  if (keyClass(typed) == keyClass(shown)) return true;
  const char32_t typedLower = unicode::toLowerSimple(typed);
  const char32_t shownLower = unicode::toLowerSimple(shown);
  const bool caseChanged = typedLower != typed || shownLower != shown;
  // Typed G shown as п: the classes of G and п differ, but g and п match.
  return caseChanged && keyClass(typedLower) == keyClass(shownLower);
}

bool sameKeys(std::string_view typed, std::string_view shown) {
  const std::u32string typedCodePoints = utf8::toCodePoints(typed);
  const std::u32string shownCodePoints = utf8::toCodePoints(shown);
  // With both ends given, texts of unequal length compare as different.
  return std::equal(typedCodePoints.begin(), typedCodePoints.end(), shownCodePoints.begin(),
                    shownCodePoints.end(), sameKey);
}

bool isInert(char32_t c) {
  return classes().inert(c);
}

}  // namespace tavo::fuzz
