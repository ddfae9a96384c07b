#include "detect/morphology/stemmer.h"

#include <libstemmer.h>

#include <array>
#include <climits>
#include <cstdint>
#include <span>

#include "unicode/utf8.h"

namespace tavo::detect {
inline namespace morphology {

namespace {

const char* snowballAlgorithm(std::string_view lang) {
  if (lang == "en") return "english";
  if (lang == "ru") return "russian";
  return nullptr;
}

// The Russian Snowball algorithm ("russian" of libstemmer), written over
// letters rather than run by Snowball's generic machinery, which costs
// several thousand instructions a word: the dictionary stems every word it
// cannot answer otherwise, and the fuzzy search many candidates. Its stems
// are libstemmer's exactly (the tests compare the two on the lists and on
// the forms of their words).
//
// A letter is its code point minus U+0430, so а..я are 0..31 and ё, which
// the algorithm first writes as е, is е; any other code point (capitals,
// Latin letters, digits) matches no ending and is no vowel.
using Letter = std::uint8_t;
constexpr Letter kOtherLetter = 0xff;
constexpr char32_t kFirstLetter = U'а';
constexpr char32_t kLastLetter = U'я';

constexpr Letter letterOf(char32_t cp) {
  if (cp == U'ё') return static_cast<Letter>(U'е' - kFirstLetter);
  if (cp < kFirstLetter || cp > kLastLetter) return kOtherLetter;
  return static_cast<Letter>(cp - kFirstLetter);
}

constexpr Letter kA = letterOf(U'а');
constexpr Letter kYa = letterOf(U'я');
constexpr Letter kI = letterOf(U'и');
constexpr Letter kN = letterOf(U'н');

constexpr bool isVowel(Letter letter) {
  switch (letter) {
    case letterOf(U'а'):
    case letterOf(U'е'):
    case letterOf(U'и'):
    case letterOf(U'о'):
    case letterOf(U'у'):
    case letterOf(U'ы'):
    case letterOf(U'э'):
    case letterOf(U'ю'):
    case letterOf(U'я'):
      return true;
    default:
      return false;
  }
}

// Longer than any ending the algorithm knows (ившись).
constexpr std::size_t kMaxEndingLetters = 7;

// In the first group of the participle, verb and gerund endings, an ending
// counts only after а or я.
constexpr std::uint8_t kAfterYaOrA = 1;
constexpr std::uint8_t kAlways = 2;

// An ending with the group of its list that decides what follows a match.
struct Ending {
  std::array<Letter, kMaxEndingLetters> letters{};
  std::uint8_t size = 0;
  std::uint8_t group = 0;
};

constexpr Ending ending(std::u32string_view text, std::uint8_t group = kAlways) {
  Ending e;
  for (const char32_t cp : text) e.letters[e.size++] = letterOf(cp);
  e.group = group;
  return e;
}

// The letters a..я and, last, every other letter.
constexpr std::size_t kLetterKinds = 33;

constexpr std::size_t kindOf(Letter letter) {
  return letter == kOtherLetter ? kLetterKinds - 1 : letter;
}

// A list of endings grouped by their last letter, the longest first in each
// group, so that a word meets only the endings it can end with and the
// first that matches is the longest, the one Snowball's among takes.
template <std::size_t N>
struct EndingList {
  std::array<Ending, N> endings{};
  // The endings ending in letter kind k are endings[from[k]..from[k + 1]).
  std::array<std::uint8_t, kLetterKinds + 1> from{};
};

template <std::size_t N>
constexpr EndingList<N> endingList(const std::array<Ending, N>& endings) {
  EndingList<N> list;
  std::size_t next = 0;
  for (std::size_t k = 0; k < kLetterKinds; ++k) {
    list.from[k] = static_cast<std::uint8_t>(next);
    for (std::size_t size = kMaxEndingLetters; size > 0; --size) {
      for (const Ending& e : endings) {
        if (e.size == size && kindOf(e.letters[e.size - 1]) == k) list.endings[next++] = e;
      }
    }
  }
  list.from[kLetterKinds] = static_cast<std::uint8_t>(next);
  return list;
}

constexpr auto kPerfectiveGerund = endingList(std::array{
    ending(U"в", kAfterYaOrA),
    ending(U"вши", kAfterYaOrA),
    ending(U"вшись", kAfterYaOrA),
    ending(U"ив", kAlways),
    ending(U"ивши", kAlways),
    ending(U"ившись", kAlways),
    ending(U"ыв", kAlways),
    ending(U"ывши", kAlways),
    ending(U"ывшись", kAlways),
});

constexpr auto kAdjective = endingList(std::array{
    ending(U"ее"), ending(U"ие"), ending(U"ые"),  ending(U"ое"),  ending(U"ими"), ending(U"ыми"),
    ending(U"ей"), ending(U"ий"), ending(U"ый"),  ending(U"ой"),  ending(U"ем"),  ending(U"им"),
    ending(U"ым"), ending(U"ом"), ending(U"его"), ending(U"ого"), ending(U"ему"), ending(U"ому"),
    ending(U"их"), ending(U"ых"), ending(U"ую"),  ending(U"юю"),  ending(U"ая"),  ending(U"яя"),
    ending(U"ою"), ending(U"ею"),
});

constexpr auto kParticiple = endingList(std::array{
    ending(U"ем", kAfterYaOrA),
    ending(U"нн", kAfterYaOrA),
    ending(U"вш", kAfterYaOrA),
    ending(U"ющ", kAfterYaOrA),
    ending(U"щ", kAfterYaOrA),
    ending(U"ивш", kAlways),
    ending(U"ывш", kAlways),
    ending(U"ующ", kAlways),
});

constexpr auto kReflexive = endingList(std::array{ending(U"ся"), ending(U"сь")});

constexpr auto kVerb = endingList(std::array{
    ending(U"ла", kAfterYaOrA),  ending(U"на", kAfterYaOrA),  ending(U"ете", kAfterYaOrA),
    ending(U"йте", kAfterYaOrA), ending(U"ли", kAfterYaOrA),  ending(U"й", kAfterYaOrA),
    ending(U"л", kAfterYaOrA),   ending(U"ем", kAfterYaOrA),  ending(U"н", kAfterYaOrA),
    ending(U"ло", kAfterYaOrA),  ending(U"но", kAfterYaOrA),  ending(U"ет", kAfterYaOrA),
    ending(U"ют", kAfterYaOrA),  ending(U"ны", kAfterYaOrA),  ending(U"ть", kAfterYaOrA),
    ending(U"ешь", kAfterYaOrA), ending(U"нно", kAfterYaOrA), ending(U"ила", kAlways),
    ending(U"ыла", kAlways),     ending(U"ена", kAlways),     ending(U"ейте", kAlways),
    ending(U"уйте", kAlways),    ending(U"ите", kAlways),     ending(U"или", kAlways),
    ending(U"ыли", kAlways),     ending(U"ей", kAlways),      ending(U"уй", kAlways),
    ending(U"ил", kAlways),      ending(U"ыл", kAlways),      ending(U"им", kAlways),
    ending(U"ым", kAlways),      ending(U"ен", kAlways),      ending(U"ило", kAlways),
    ending(U"ыло", kAlways),     ending(U"ено", kAlways),     ending(U"ят", kAlways),
    ending(U"ует", kAlways),     ending(U"уют", kAlways),     ending(U"ит", kAlways),
    ending(U"ыт", kAlways),      ending(U"ены", kAlways),     ending(U"ить", kAlways),
    ending(U"ыть", kAlways),     ending(U"ишь", kAlways),     ending(U"ую", kAlways),
    ending(U"ю", kAlways),
});

constexpr auto kNoun = endingList(std::array{
    ending(U"а"),    ending(U"ев"),  ending(U"ов"),  ending(U"ие"), ending(U"ье"), ending(U"е"),
    ending(U"иями"), ending(U"ями"), ending(U"ами"), ending(U"еи"), ending(U"ии"), ending(U"и"),
    ending(U"ией"),  ending(U"ей"),  ending(U"ой"),  ending(U"ий"), ending(U"й"),  ending(U"иям"),
    ending(U"ям"),   ending(U"ием"), ending(U"ем"),  ending(U"ам"), ending(U"ом"), ending(U"о"),
    ending(U"у"),    ending(U"ах"),  ending(U"иях"), ending(U"ях"), ending(U"ы"),  ending(U"ь"),
    ending(U"ию"),   ending(U"ью"),  ending(U"ю"),   ending(U"ия"), ending(U"ья"), ending(U"я"),
});

constexpr auto kDerivational = endingList(std::array{ending(U"ост"), ending(U"ость")});

constexpr std::uint8_t kSuperlative = 1;
constexpr std::uint8_t kDoubleN = 2;
constexpr std::uint8_t kSoftSign = 3;
constexpr auto kTidyUp = endingList(std::array{
    ending(U"ейш", kSuperlative),
    ending(U"ейше", kSuperlative),
    ending(U"н", kDoubleN),
    ending(U"ь", kSoftSign),
});

// The word being stemmed: its letters, and the end of the part left of it.
// Endings are matched, as Snowball's among does, only within the part from
// limit on, and the longest that matches is the one taken.
struct Word {
  std::span<const Letter> letters;
  std::size_t limit = 0;
  std::size_t end = 0;

  template <std::size_t N>
  const Ending* longestEnding(const EndingList<N>& list) const {
    if (end == limit) return nullptr;
    const std::size_t kind = kindOf(letters[end - 1]);
    for (std::size_t i = list.from[kind]; i < list.from[kind + 1]; ++i) {
      const Ending& e = list.endings[i];
      if (e.size > end - limit) continue;
      bool match = true;
      for (std::size_t j = 0; j + 1 < e.size && match; ++j) {
        match = letters[end - e.size + j] == e.letters[j];
      }
      if (match) return &e;
    }
    return nullptr;
  }

  // Whether the letter before pos is а or я, within the limit.
  bool afterYaOrA(std::size_t pos) const {
    return pos > limit && (letters[pos - 1] == kA || letters[pos - 1] == kYa);
  }

  // Removes the longest of endings when it matches (and, in the first
  // group, follows а or я); whether it did.
  template <std::size_t N>
  bool removeEnding(const EndingList<N>& list) {
    const Ending* e = longestEnding(list);
    if (e == nullptr) return false;
    const std::size_t start = end - e->size;
    if (e->group == kAfterYaOrA && !afterYaOrA(start)) return false;
    end = start;
    return true;
  }

  bool endsWithDoubleN() const {
    return end >= limit + 2 && letters[end - 1] == kN && letters[end - 2] == kN;
  }
};

// RV, where the endings are looked for, starts after the first vowel; R2
// after the first non-vowel that follows a vowel, found twice.
struct Regions {
  std::size_t rv = 0;
  std::size_t r2 = 0;
};

Regions markRegions(std::span<const Letter> letters) {
  const std::size_t n = letters.size();
  Regions regions{n, n};
  std::size_t i = 0;
  const auto pastVowel = [&] {
    while (i < n && !isVowel(letters[i])) ++i;
    return i++ < n;
  };
  const auto pastNonVowel = [&] {
    while (i < n && isVowel(letters[i])) ++i;
    return i++ < n;
  };
  if (!pastVowel()) return regions;
  regions.rv = i;
  if (!pastNonVowel() || !pastVowel() || !pastNonVowel()) return regions;
  regions.r2 = i;
  return regions;
}

// How many of the letters the stem keeps.
std::size_t russianStemLetters(std::span<const Letter> letters) {
  const Regions regions = markRegions(letters);
  Word word{letters, regions.rv, letters.size()};

  if (!word.removeEnding(kPerfectiveGerund)) {
    // A reflexive ending goes even when nothing else follows it.
    word.removeEnding(kReflexive);
    if (word.removeEnding(kAdjective)) {
      word.removeEnding(kParticiple);
    } else if (!word.removeEnding(kVerb)) {
      word.removeEnding(kNoun);
    }
  }
  if (word.end > word.limit && letters[word.end - 1] == kI) --word.end;
  if (const Ending* e = word.longestEnding(kDerivational);
      e != nullptr && word.end - e->size >= regions.r2) {
    word.end -= e->size;
  }
  if (const Ending* e = word.longestEnding(kTidyUp); e != nullptr) {
    switch (e->group) {
      case kSuperlative:
        word.end -= e->size;
        if (word.endsWithDoubleN()) --word.end;
        break;
      case kDoubleN:
        if (word.endsWithDoubleN()) --word.end;
        break;
      default:
        --word.end;
        break;
    }
  }
  return word.end;
}

// Words longer than this go to libstemmer, so that the letters fit on the
// stack; no word of a list comes near it.
constexpr std::size_t kMaxOwnLetters = 96;

}  // namespace

void Stemmer::Deleter::operator()(sb_stemmer* stemmer) const {
  sb_stemmer_delete(stemmer);
}

Stemmer::Stemmer(std::string_view lang) : russian_(lang == "ru") {
  if (const char* algorithm = snowballAlgorithm(lang)) {
    stemmer_.reset(sb_stemmer_new(algorithm, "UTF_8"));
  }
}

std::optional<std::string_view> Stemmer::russianStem(std::string_view word) {
  // The letters of the word with where each starts; a word with a byte
  // that is neither ASCII nor part of a two-byte sequence (invalid UTF-8,
  // code points above U+07FF) is left to libstemmer.
  std::array<Letter, kMaxOwnLetters> letters;
  std::array<std::uint8_t, kMaxOwnLetters + 1> starts;
  std::size_t n = 0;
  bool hasYo = false;
  for (std::size_t i = 0; i < word.size(); ++n) {
    if (n == kMaxOwnLetters) return std::nullopt;
    starts[n] = static_cast<std::uint8_t>(i);
    const auto lead = static_cast<unsigned char>(word[i]);
    if (lead < 0x80) {
      letters[n] = kOtherLetter;
      ++i;
      continue;
    }
    if ((lead & 0xe0) != 0xc0 || lead < 0xc2 || i + 1 == word.size()) return std::nullopt;
    const auto next = static_cast<unsigned char>(word[i + 1]);
    if (!utf8::isContinuationByte(next)) return std::nullopt;
    const char32_t cp = static_cast<char32_t>(lead & 0x1f) << 6 | (next & 0x3f);
    letters[n] = letterOf(cp);
    hasYo = hasYo || cp == U'ё';
    i += 2;
  }
  const std::size_t kept = russianStemLetters(std::span<const Letter>(letters.data(), n));
  const std::size_t bytes = kept == n ? word.size() : starts[kept];
  if (!hasYo) return word.substr(0, bytes);
  // ё and е take two bytes each.
  result_.assign(word, 0, bytes);
  for (std::size_t k = 0; k < kept; ++k) {
    if (word.compare(starts[k], 2, "ё") == 0) result_.replace(starts[k], 2, "е");
  }
  return std::string_view(result_);
}

std::string_view Stemmer::stem(std::string_view word) {
  if (!stemmer_ || word.empty() || word.size() > static_cast<std::size_t>(INT_MAX)) return {};
  if (russian_) {
    if (const std::optional<std::string_view> stem = russianStem(word)) return *stem;
  }
  return snowballStem(word);
}

std::string_view Stemmer::snowballStem(std::string_view word) {
  if (!stemmer_ || word.empty() || word.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const sb_symbol* stemmed =
      sb_stemmer_stem(stemmer_.get(), reinterpret_cast<const sb_symbol*>(word.data()),
                      static_cast<int>(word.size()));
  // Snowball answers null only when it runs out of memory.
  if (stemmed == nullptr) return {};
  return {reinterpret_cast<const char*>(stemmed),
          static_cast<std::size_t>(sb_stemmer_length(stemmer_.get()))};
}

std::string stemWord(std::string_view word, std::string_view lang) {
  Stemmer stemmer(lang);
  return std::string(stemmer.stem(word));
}

}  // namespace morphology
}  // namespace tavo::detect
