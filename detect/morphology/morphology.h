// Russian morphology heuristics: the endings by which Dict::Has recognises
// an inflected form of a listed dictionary form, and the consonant
// alternations between a form's stem and its dictionary form (пишу, писать).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavo::detect {
inline namespace morphology {

// Inflection endings, tried in this order.
std::span<const std::string_view> ruWordEndings();
// Infinitive endings, tried in this order.
std::span<const std::string_view> ruVerbEndings();
// The 33 lower-case Russian letters, ё between е and ж.
std::span<const char32_t> ruAlphabet();
// The same letters in UTF-8.
std::span<const std::string_view> ruAlphabetUtf8();

// The stem itself, then each variant with its final consonant alternated
// (пиш → пиш, пис, пих).
std::vector<std::string> alternateConsonants(std::string_view stem);

// Calls visit(variant) for each entry of alternateConsonants(stem) in order
// until visit returns true; answers whether one did. Variants are built in
// scratch, so a warm buffer makes this free of allocation.
template <typename Visit>
bool forEachConsonantVariant(std::string_view stem, std::string& scratch, Visit&& visit);

namespace detail {

struct ConsonantAlternation {
  std::string_view ending;
  std::span<const std::string_view> alternatives;
};
std::span<const ConsonantAlternation> consonantAlternations();

// Byte length of the last count code points of text, or npos when text has
// fewer than count + minRest code points.
std::size_t tailBytes(std::string_view text, std::size_t count, std::size_t minRest);

}  // namespace detail

template <typename Visit>
bool forEachConsonantVariant(std::string_view stem, std::string& scratch, Visit&& visit) {
  if (visit(stem)) return true;
  // The last code point, then (for stems of three or more) the last two,
  // are looked up as alternation keys; at least one code point stays.
  for (std::size_t keyLength = 1; keyLength <= 2; ++keyLength) {
    const std::size_t keyBytes = detail::tailBytes(stem, keyLength, 1);
    if (keyBytes == std::string_view::npos) continue;
    const std::string_view key = stem.substr(stem.size() - keyBytes);
    for (const detail::ConsonantAlternation& entry : detail::consonantAlternations()) {
      if (entry.ending != key) continue;
      for (const std::string_view alternative : entry.alternatives) {
        scratch.assign(stem, 0, stem.size() - keyBytes);
        scratch.append(alternative);
        if (visit(std::string_view(scratch))) return true;
      }
      break;
    }
  }
  return false;
}

}  // namespace morphology
}  // namespace tavo::detect
