/*
 * Keeps the Russian endings, letters and consonant alternations as constant tables, and derives
 * the variants of a stem from them. Callers get spans over static storage, which stay valid for
 * the whole run. alternateConsonants only collects: the enumeration is forEachConsonantVariant's,
 * which cuts the key off the stem with tailBytes and looks it up in consonantAlternations.
 */
#include "detect/morphology/morphology.h"

#include "unicode/utf8.h"

namespace tavo::detect {
inline namespace morphology {

namespace {

using namespace std::string_view_literals;

// ешь and ишь appear twice; the second try changes nothing, and the table
// keeps the order in which the endings were collected.
constexpr std::string_view kRuWordEndings[] = {
    "нул"sv, "нула"sv, "нули"sv, "нуло"sv, "ал"sv,  "ала"sv, "али"sv,  "ало"sv,  "ел"sv,   "ела"sv,
    "ели"sv, "ело"sv,  "ил"sv,   "ила"sv,  "или"sv, "ило"sv, "ял"sv,   "яла"sv,  "яли"sv,  "яло"sv,
    "ает"sv, "яет"sv,  "ует"sv,  "ёт"sv,   "ет"sv,  "аю"sv,  "яю"sv,   "ую"sv,   "жу"sv,   "шу"sv,
    "чу"sv,  "щу"sv,   "у"sv,    "ают"sv,  "яют"sv, "уют"sv, "аешь"sv, "яешь"sv, "уешь"sv, "ешь"sv,
    "ишь"sv, "ай"sv,   "яй"sv,   "уй"sv,   "ь"sv,   "и"sv,   "ите"sv,  "ешь"sv,  "ишь"sv,  "ая"sv,
    "яя"sv,  "ого"sv,  "его"sv,  "ому"sv,  "ему"sv, "ой"sv,  "ей"sv,   "ий"sv,   "ый"sv,   "ые"sv,
    "ие"sv,  "ых"sv,   "их"sv,   "ом"sv,   "ем"sv,  "ам"sv,  "ям"sv,   "ов"sv,   "ев"sv,   "ах"sv,
    "ях"sv,  "ами"sv,  "ями"sv,
};
static_assert(std::size(kRuWordEndings) == 73);

constexpr std::string_view kRuVerbEndings[] = {
    "ть"sv, "ать"sv, "ять"sv, "ить"sv, "еть"sv, "уть"sv, "нуть"sv, "овать"sv, "зать"sv, "сать"sv,
};

constexpr char32_t kRuAlphabet[] = {
    U'а', U'б', U'в', U'г', U'д', U'е', U'ё', U'ж', U'з', U'и', U'й',
    U'к', U'л', U'м', U'н', U'о', U'п', U'р', U'с', U'т', U'у', U'ф',
    U'х', U'ц', U'ч', U'ш', U'щ', U'ъ', U'ы', U'ь', U'э', U'ю', U'я',
};
static_assert(std::size(kRuAlphabet) == 33);

constexpr std::string_view kRuAlphabetUtf8[] = {
    "а"sv, "б"sv, "в"sv, "г"sv, "д"sv, "е"sv, "ё"sv, "ж"sv, "з"sv, "и"sv, "й"sv,
    "к"sv, "л"sv, "м"sv, "н"sv, "о"sv, "п"sv, "р"sv, "с"sv, "т"sv, "у"sv, "ф"sv,
    "х"sv, "ц"sv, "ч"sv, "ш"sv, "щ"sv, "ъ"sv, "ы"sv, "ь"sv, "э"sv, "ю"sv, "я"sv,
};
// This compares lengths only. The order must be kept by hand so that one index means the same
// letter in both tables, as 6 is ё in each.
static_assert(std::size(kRuAlphabetUtf8) == std::size(kRuAlphabet));

// These arrays need names and static storage because a ConsonantAlternation holds just a span of
// its alternatives. Their order is the order in which variants are visited.
constexpr std::string_view kAfterZh[] = {"з"sv, "г"sv, "д"sv};
constexpr std::string_view kAfterSh[] = {"с"sv, "х"sv};
constexpr std::string_view kAfterCh[] = {"к"sv, "ц"sv};
constexpr std::string_view kAfterShch[] = {"ст"sv, "ск"sv};
constexpr std::string_view kToZh[] = {"ж"sv};
constexpr std::string_view kToSh[] = {"ш"sv};
constexpr std::string_view kToCh[] = {"ч"sv};

// The lookup stops at the first entry whose ending matches, so a consonant needs all its
// alternatives in one entry; a second entry for it would never be reached. With щ leading to ст
// and ск, the stem ищ yields ищ, ист, иск.
constexpr detail::ConsonantAlternation kConsonantAlternations[] = {
    {"ж"sv, kAfterZh}, {"ш"sv, kAfterSh}, {"ч"sv, kAfterCh}, {"щ"sv, kAfterShch}, {"з"sv, kToZh},
    {"г"sv, kToZh},    {"д"sv, kToZh},    {"с"sv, kToSh},    {"к"sv, kToCh},      {"ц"sv, kToCh},
};

}  // namespace

std::span<const std::string_view> ruWordEndings() {
  return kRuWordEndings;
}
std::span<const std::string_view> ruVerbEndings() {
  return kRuVerbEndings;
}
std::span<const char32_t> ruAlphabet() {
  return kRuAlphabet;
}

std::span<const std::string_view> ruAlphabetUtf8() {
  return kRuAlphabetUtf8;
}

std::vector<std::string> alternateConsonants(std::string_view stem) {
  std::vector<std::string> variants;
  std::string scratch;
  forEachConsonantVariant(stem, scratch, [&](std::string_view variant) {
    // The variant may be a view of scratch, which the next one overwrites, so it is copied here.
    // Returning false keeps the enumeration going to the end.
    variants.emplace_back(variant);
    return false;
  });
  return variants;
}

namespace detail {

std::span<const ConsonantAlternation> consonantAlternations() {
  return kConsonantAlternations;
}

std::size_t tailBytes(std::string_view text, std::size_t count, std::size_t minRest) {
  const std::size_t total = utf8::countCodePoints(text);
  // Besides keeping minRest code points in front of the tail, this stops total - count below from
  // wrapping around. A lone ш with count 1 and minRest 1 has 1 < 2 code points and gives npos.
  if (total < count + minRest) return std::string_view::npos;
  std::size_t pos = 0;
  // Code points differ in byte length, so the start of the tail is found by decoding from the
  // front. For пиш and count 1, two letters are passed, pos becomes 4, and 6 - 4 = 2 bytes are
  // returned.
  for (std::size_t i = 0; i < total - count; ++i) pos += utf8::decode(text, pos).length;
  return text.size() - pos;
}

}  // namespace detail

}  // namespace morphology
}  // namespace tavo::detect
