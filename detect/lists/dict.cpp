#include "detect/lists/dict.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <span>
#include <vector>

#include "detect/lists/embedded_files.h"
#include "detect/morphology/morphology.h"
#include "detect/morphology/stemmer.h"
#include "detect/text/lower_case.h"
#include "unicode/utf8.h"

namespace tavo::detect {
inline namespace lists {

namespace {

using namespace std::string_view_literals;

// Stems shorter than this match too many unrelated words.
constexpr std::size_t kMinStemCodePoints = 3;
// An inflection ending must leave a base of at least this many code points.
constexpr std::size_t kMinBaseCodePoints = 2;

// The longest suffix by which an accepted word may exceed the listed word or
// stem it was matched with: an inflection ending (four code points) for the
// morphology, and what a Snowball stemmer strips in all its steps together
// (a few dozen at most) for stems.
constexpr std::size_t kLongestAcceptedSuffix = 64;

constexpr std::string_view kYo = "ё"sv;
// The longest UTF-8 form of a letter fuzzyFind inserts.
constexpr std::size_t kLongestLetterBytes = 2;
// The longest UTF-8 form of any code point.
constexpr std::size_t kLongestCodePointBytes = 4;
constexpr std::string_view kYe = "е"sv;

// ё and е have UTF-8 forms of the same length, so folding is in place.
void foldYoInPlace(std::string& word) {
  for (std::size_t pos = word.find(kYo); pos != std::string::npos; pos = word.find(kYo, pos)) {
    word.replace(pos, kYo.size(), kYe);
  }
}

// Whether text holds ё in its bytes from the byte from on (a code point
// boundary).
bool hasYo(std::string_view text, std::size_t from = 0) {
  for (std::size_t i = from + 1; i < text.size(); ++i) {
    if (text[i] == kYo[1] && text[i - 1] == kYo[0]) return true;
  }
  return false;
}

// Whether valid UTF-8 text has at least count code points; what Has looks
// at is lower-cased, and so valid.
bool hasCodePoints(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (const char byte : text) {
    if (!utf8::isContinuationByte(byte) && ++seen >= count) return true;
  }
  return count == 0;
}

// ends_with without a call for the few bytes of an ending.
bool endsWith(std::string_view text, std::string_view ending) {
  if (ending.size() > text.size()) return false;
  const std::size_t start = text.size() - ending.size();
  for (std::size_t i = 0; i < ending.size(); ++i) {
    if (text[start + i] != ending[i]) return false;
  }
  return true;
}

// A word is looked up again at once more often than not: the layer asks
// about the word the rules have just looked up, and the rules about the
// same conversion on several paths. The lists never change, so an answer
// stays true; the last few are kept per thread.
constexpr std::size_t kRememberedAnswers = 2;

struct Answer {
  std::uint64_t dict = 0;
  std::string word;
  bool listed = false;
};

// What a thread needs to look words up: the buffers, reused so that warm
// lookups allocate nothing, and its own stemmers, which keep their result
// in themselves.
struct Scratch {
  std::string lower;   // the looked-up word, lower-cased
  std::string folded;  // the same with ё written as е
  // The hash states of the prefixes of the word being judged (states[k]
  // after its first k bytes) and of its folded form, so that the word, its
  // prefixes and its bases are each hashed once.
  std::vector<std::uint64_t> states;
  std::vector<std::uint64_t> foldedStates;
  std::string variant;                         // a base with its final consonant alternated
  std::string fuzzy;                           // a fuzzyFind candidate, lower-cased
  std::string fuzzyWord;                       // the word fuzzyFind edits, as valid UTF-8
  std::string fuzzyLower;                      // the same lower-cased
  std::vector<std::size_t> fuzzyOffsets;       // where the code points of fuzzyWord start
  std::vector<std::size_t> fuzzyLowerOffsets;  // and those of fuzzyLower
  std::vector<std::uint64_t> fuzzyStates;      // the hash states of fuzzyLower's prefixes
  std::vector<bool> fuzzyStemPrefixes;         // which of them hold a listed stem
  std::optional<Stemmer> ruStemmer;
  std::optional<Stemmer> enStemmer;
  std::array<Answer, kRememberedAnswers> answers;
  std::size_t nextAnswer = 0;

  Stemmer& stemmer(bool russian) {
    std::optional<Stemmer>& stemmer = russian ? ruStemmer : enStemmer;
    if (!stemmer) stemmer.emplace(russian ? "ru"sv : "en"sv);
    return *stemmer;
  }
};

Scratch& threadScratch() {
  thread_local Scratch scratch;
  return scratch;
}

std::uint64_t newDictId() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

// Fills states[k] for every k after known up to text.size(); states[known]
// must hold already.
void hashPrefixes(std::vector<std::uint64_t>& states, std::string_view text, std::size_t known) {
  // Only grows, so that a warm buffer is not written twice.
  if (states.size() <= text.size()) states.resize(text.size() + 1);
  if (known == 0) states[0] = wordHashPrefix({}).state;
  wordHashStates(text, known, states.data());
}

// The inflection endings that end in each byte, in their order, so that a
// word meets only the endings it can have.
struct EndingsByLastByte {
  std::array<std::vector<std::string_view>, 256> endings;

  EndingsByLastByte() {
    for (const std::string_view ending : ruWordEndings()) {
      endings[static_cast<unsigned char>(ending.back())].push_back(ending);
    }
  }
};

std::span<const std::string_view> endingsEndingIn(char last) {
  static const EndingsByLastByte kTable;
  return kTable.endings[static_cast<unsigned char>(last)];
}

// The code points of the longest inflection ending.
std::size_t longestEndingCodePoints() {
  static const std::size_t kLongest = [] {
    std::size_t longest = 0;
    for (const std::string_view ending : ruWordEndings()) {
      longest = std::max(longest, utf8::countCodePoints(ending));
    }
    return longest;
  }();
  return kLongest;
}

// Whether the inflection rules, taking from a word of codePoints code
// points an ending of endingCodePoints, may lead it to a listed word that
// does not begin with its first keep code points: a listed form begins with
// the base left of the ending, less the final consonant or two that an
// alternation replaces (at least one code point stays).
bool baseEndsBefore(std::size_t codePoints, std::size_t endingCodePoints, std::size_t keep) {
  if (codePoints < endingCodePoints + kMinBaseCodePoints) return false;
  const std::size_t base = codePoints - endingCodePoints;
  return base - std::min<std::size_t>(2, base - 1) < keep;
}

// The same for every ending the word, of codePoints code points, has.
bool inflectionMayChange(std::string_view word, std::size_t codePoints, std::size_t keep) {
  if (word.empty()) return false;
  for (const std::string_view ending : endingsEndingIn(word.back())) {
    if (endsWith(word, ending) && baseEndsBefore(codePoints, utf8::countCodePoints(ending), keep)) {
      return true;
    }
  }
  return false;
}

}  // namespace

Dict::Dict() : id_(newDictId()) {}
Dict::~Dict() = default;
Dict::Dict(Dict&&) noexcept = default;
Dict& Dict::operator=(Dict&&) noexcept = default;

void Dict::setImage(std::string_view lang, const DictImage& image) {
  lang_ = std::string(lang);
  russian_ = lang_ == "ru";
  image_ = image;
  id_ = newDictId();
}

std::int64_t Dict::rank(std::string_view lowerWord) const {
  return image_.words.find(lowerWord).value_or(0);
}

// Has accepts nothing longer than a listed word or stem plus the longest
// suffix it can strip; fuzzyFind skips words whose every candidate is longer.
bool Dict::tooLongForAnyWord(std::size_t codePoints) const {
  return codePoints > std::max(image_.longestWord, image_.longestStem) + kLongestAcceptedSuffix;
}

bool Dict::has(std::string_view word) const {
  Scratch& scratch = threadScratch();
  for (const Answer& answer : scratch.answers) {
    if (answer.dict == id_ && answer.word == word) return answer.listed;
  }
  assignLowerSimple(scratch.lower, word);
  const bool listed = hasLower(scratch.lower, {});
  Answer& answer = scratch.answers[scratch.nextAnswer];
  scratch.nextAnswer = (scratch.nextAnswer + 1) % kRememberedAnswers;
  answer.dict = id_;
  answer.word.assign(word);
  answer.listed = listed;
  return listed;
}

bool Dict::hasLower(std::string_view lower, const KnownPrefix& known) const {
  Scratch& scratch = threadScratch();
  hashPrefixes(scratch.states, lower, known.bytes);
  const std::vector<std::uint64_t>& states = scratch.states;
  if (image_.words.containsJoined({lower, states[lower.size()]}, {})) return true;

  std::string_view folded = lower;
  const std::vector<std::uint64_t>* foldedStates = &states;
  if (russian_ && hasYo(lower, known.stemBytes)) {
    scratch.folded.assign(lower);
    foldYoInPlace(scratch.folded);
    folded = scratch.folded;
    hashPrefixes(scratch.foldedStates, folded, 0);
    foldedStates = &scratch.foldedStates;
    if (image_.words.containsJoined({folded, scratch.foldedStates[folded.size()]}, {})) {
      return true;
    }
  }

  // The Russian stemmer writes ё as е and then only strips endings, so its
  // stem is a prefix of the folded word: when no long enough prefix of it
  // is a listed stem, the stem cannot be listed and the stemmer, the
  // costliest step, need not run (most fuzzyFind candidates). The filter
  // turns away most prefixes before the table is read. Only the two
  // languages have stemmers; any other stem is empty.
  bool mayHaveStem = !russian_ || known.stemPrefix;
  if (!mayHaveStem) {
    std::size_t codePoints = known.codePoints;
    for (std::size_t i = known.stemBytes; i < folded.size() && !mayHaveStem; ++i) {
      const bool boundary = i + 1 == folded.size() || !utf8::isContinuationByte(folded[i + 1]);
      if (boundary && ++codePoints >= kMinStemCodePoints) {
        const WordHashPrefix prefix{folded.substr(0, i + 1), (*foldedStates)[i + 1]};
        // Every prefix of a listed stem is in the prefix filter: past the
        // first prefix that is not, no longer one can be a stem.
        static_assert(kMinFilteredPrefixCodePoints <= kMinStemCodePoints);
        if (!image_.prefixes.mayContainKey(prefix)) break;
        mayHaveStem = image_.stems.mayContainKey(prefix) && image_.stems.containsJoined(prefix, {});
      }
    }
  }
  // Either answer is the word's. The stemmer, one pass over the word and a
  // lookup, goes first: the inflection rules try dozens of forms.
  if (mayHaveStem && hasListedStem(lower, folded, *foldedStates)) return true;
  return russian_ && hasInflectedForm(lower);
}

bool Dict::hasListedStem(std::string_view lower, std::string_view folded,
                         const std::vector<std::uint64_t>& foldedStates) const {
  if (!russian_ && lang_ != "en") return false;
  // The Russian stem of the folded word is the same as the word's, and
  // then in place in it, with the hash state of its bytes at hand.
  const std::string_view stem = threadScratch().stemmer(russian_).stem(russian_ ? folded : lower);
  if (russian_ && stem.data() == folded.data()) {
    return hasCodePoints(stem, kMinStemCodePoints) &&
           image_.stems.containsJoined({stem, foldedStates[stem.size()]}, {});
  }
  return utf8::countCodePoints(stem) >= kMinStemCodePoints && image_.stems.contains(stem);
}

// The word's hash states are in the thread's scratch.
bool Dict::hasInflectedForm(std::string_view lower) const {
  if (lower.empty()) return false;
  Scratch& scratch = threadScratch();
  for (const std::string_view ending : endingsEndingIn(lower.back())) {
    if (!endsWith(lower, ending)) continue;
    const std::string_view base = lower.substr(0, lower.size() - ending.size());
    if (!hasCodePoints(base, kMinBaseCodePoints)) continue;
    const std::uint64_t baseState = scratch.states[base.size()];
    if (forEachConsonantVariant(base, scratch.variant, [&](std::string_view variant) {
          // The base itself is a prefix of the word, hashed already.
          return hasDictionaryForm(variant.data() == base.data() && variant.size() == base.size()
                                       ? WordHashPrefix{variant, baseState}
                                       : wordHashPrefix(variant));
        })) {
      return true;
    }
  }
  return false;
}

// Whether a base (after the ending is removed) leads to a listed word: an
// infinitive, the base itself or with а, о, ь, or a noun in -ка.
bool Dict::hasDictionaryForm(const WordHashPrefix& base) const {
  const auto listedWith = [&](std::string_view ending) {
    return image_.words.containsJoined(base, ending);
  };
  for (const std::string_view verbEnding : ruVerbEndings()) {
    if (listedWith(verbEnding)) return true;
  }
  return listedWith(""sv) || listedWith("а"sv) || listedWith("о"sv) || listedWith("ь"sv) ||
         listedWith("ка"sv);
}

std::optional<std::string> Dict::fuzzyFind(std::string_view word) const {
  const std::optional<Edit> edit = findEdit(word, EditOrder::insertionsFirst);
  if (!edit) return std::nullopt;
  // The word as findEdit left it in the scratch, re-encoded.
  const Scratch& scratch = threadScratch();
  std::string result(scratch.fuzzyWord, 0, scratch.fuzzyOffsets[edit->from]);
  result.append(edit->letter);
  result.append(scratch.fuzzyWord, scratch.fuzzyOffsets[edit->to]);
  return result;
}

bool Dict::hasWordAtOneEdit(std::string_view word) const {
  return findEdit(word, EditOrder::deletionsFirst).has_value();
}

std::optional<Dict::Edit> Dict::findEdit(std::string_view word, EditOrder order) const {
  const std::size_t n = utf8::countCodePoints(word);
  // The shortest candidates, the deletions, have n - 1 code points.
  if (n > 0 && tooLongForAnyWord(n - 1)) return std::nullopt;

  Scratch& scratch = threadScratch();
  // Work on the word's code points re-encoded, so that every candidate is
  // valid UTF-8 even when the word is not, with the byte offset of each
  // code point, then the end. Has lower-cases what it looks up, code point
  // by code point, and the letters inserted are lower-case already, so the
  // candidates are made from the word lower-cased once and looked up as
  // they are; the candidate found is given as the edit of the word itself.
  std::string& valid = scratch.fuzzyWord;
  std::string& lowered = scratch.fuzzyLower;
  std::vector<std::size_t>& offsets = scratch.fuzzyOffsets;
  std::vector<std::size_t>& lowerOffsets = scratch.fuzzyLowerOffsets;
  valid.clear();
  lowered.clear();
  offsets.clear();
  lowerOffsets.clear();
  for (std::size_t pos = 0; pos < word.size();) {
    const utf8::Decoded d = utf8::decode(word, pos);
    offsets.push_back(valid.size());
    lowerOffsets.push_back(lowered.size());
    const std::size_t start = valid.size();
    utf8::append(valid, d.cp);
    appendLowerSimple(lowered, std::string_view(valid).substr(start));
    pos += d.length;
  }
  offsets.push_back(valid.size());
  lowerOffsets.push_back(lowered.size());
  // Every candidate at one position shares the word's prefix before it, and
  // so its hash states.
  hashPrefixes(scratch.fuzzyStates, lowered, 0);

  std::string& candidate = scratch.fuzzy;
  std::vector<std::uint64_t>& states = scratch.states;
  if (states.size() <= lowered.size() + kLongestLetterBytes) {
    states.resize(lowered.size() + kLongestLetterBytes + 1);
  }
  // states[0..wordStatesUpTo] are those of the word's prefixes; a candidate
  // overwrites what follows its prefix.
  std::size_t wordStatesUpTo = 0;
  states[0] = scratch.fuzzyStates[0];
  // Whether the word's first i code points hold a listed stem of at least
  // three code points, for Has to skip the stems of the part before an
  // edit; with ё in the word the stems are those of its folded form, and
  // Has looks at them all.
  std::vector<bool>& stemPrefixes = scratch.fuzzyStemPrefixes;
  const bool foldsNothing = !russian_ || !hasYo(lowered);
  stemPrefixes.assign(n + 1, false);
  for (std::size_t i = 1; i <= n && foldsNothing; ++i) {
    const WordHashPrefix prefix{std::string_view(lowered).substr(0, lowerOffsets[i]),
                                scratch.fuzzyStates[lowerOffsets[i]]};
    stemPrefixes[i] =
        stemPrefixes[i - 1] || (i >= kMinStemCodePoints && image_.stems.mayContainKey(prefix) &&
                                image_.stems.containsJoined(prefix, {}));
  }
  // Whether the word with code points [from, to) replaced by letter (empty:
  // by nothing) is a word.
  // Every listed word, every word the inflection rules reach by its base
  // and every listed stem are in the image's prefix filter with each of
  // their prefixes of three code points or more (stems as prefixes of the
  // words with ё written as е). A candidate whose first code points up to
  // the edit are no such prefix has no word of its own, no stem in its
  // part after the edit, and no form whose base reaches past the edit:
  // then only a stem within the part before the edit (stemPrefixes) or a
  // base cut short by a long ending can make it a word. Most edits of a
  // word with nothing near end there, before any lookup. With ё in the
  // word or inserted, folding changes the prefixes, and every candidate is
  // looked up.
  const bool filtersPrefixes = russian_ && foldsNothing;
  std::array<std::uint64_t, kLongestCodePointBytes + 1> editStates{};
  const auto beginsNoListedWord = [&](std::size_t from, std::size_t to, std::string_view letter) {
    if (!filtersPrefixes || from + 1 < kMinFilteredPrefixCodePoints || stemPrefixes[from]) {
      return false;
    }
    // The candidate's code point after its first from.
    std::string_view next = letter;
    if (next.empty()) {
      if (to == n) return false;
      next = std::string_view(lowered).substr(lowerOffsets[to],
                                              lowerOffsets[to + 1] - lowerOffsets[to]);
    }
    if (next == kYo || next.size() > kLongestCodePointBytes) return false;
    const std::size_t prefixBytes = lowerOffsets[from];
    editStates[0] = scratch.fuzzyStates[prefixBytes];
    wordHashStates(next, 0, editStates.data());
    return !image_.prefixes.mayContainKey({{}, editStates[next.size()]});
  };
  // The endings of the word (their code points), which every candidate
  // that leaves its last longestEndingCodePoints() code points alone has.
  std::array<std::size_t, 16> tailEndings{};
  std::size_t tailEndingCount = 0;
  bool tailEndingsKnown = filtersPrefixes && !lowered.empty();
  if (tailEndingsKnown) {
    for (const std::string_view ending : endingsEndingIn(lowered.back())) {
      if (!endsWith(lowered, ending)) continue;
      if (tailEndingCount == tailEndings.size()) {
        tailEndingsKnown = false;
        break;
      }
      tailEndings[tailEndingCount++] = utf8::countCodePoints(ending);
    }
  }
  const auto buildCandidate = [&](std::size_t from, std::size_t to, std::string_view letter) {
    candidate.assign(lowered, 0, lowerOffsets[from]);
    candidate.append(letter);
    candidate.append(lowered, lowerOffsets[to]);
  };
  const auto tryEdit = [&](std::size_t from, std::size_t to, std::string_view letter) {
    if (beginsNoListedWord(from, to, letter)) {
      const std::size_t codePoints = n + (to == from ? 1 : 0) - (letter.empty() ? 1 : 0);
      bool mayChange = false;
      if (tailEndingsKnown && n - to >= longestEndingCodePoints()) {
        for (std::size_t e = 0; e < tailEndingCount && !mayChange; ++e) {
          mayChange = baseEndsBefore(codePoints, tailEndings[e], from + 1);
        }
      } else {
        buildCandidate(from, to, letter);
        mayChange = inflectionMayChange(candidate, codePoints, from + 1);
      }
      if (!mayChange) return false;
    }
    const std::size_t prefixBytes = lowerOffsets[from];
    buildCandidate(from, to, letter);
    if (wordStatesUpTo < prefixBytes) {
      std::copy(scratch.fuzzyStates.begin() + static_cast<std::ptrdiff_t>(wordStatesUpTo + 1),
                scratch.fuzzyStates.begin() + static_cast<std::ptrdiff_t>(prefixBytes + 1),
                states.begin() + static_cast<std::ptrdiff_t>(wordStatesUpTo + 1));
    }
    wordStatesUpTo = prefixBytes;
    KnownPrefix known{.bytes = prefixBytes};
    if (foldsNothing) {
      known.stemBytes = prefixBytes;
      known.codePoints = from;
      known.stemPrefix = stemPrefixes[from];
    }
    return hasLower(candidate, known);
  };
  const std::span<const std::string_view> alphabet = ruAlphabetUtf8();
  const auto insertion = [&]() -> std::optional<Edit> {
    for (std::size_t i = 0; i <= n; ++i) {
      for (const std::string_view letter : alphabet) {
        if (tryEdit(i, i, letter)) return Edit{i, i, letter};
      }
    }
    return std::nullopt;
  };
  const auto substitution = [&]() -> std::optional<Edit> {
    for (std::size_t i = 0; i < n; ++i) {
      const std::string_view own(valid.data() + offsets[i], offsets[i + 1] - offsets[i]);
      for (const std::string_view letter : alphabet) {
        if (letter != own && tryEdit(i, i + 1, letter)) return Edit{i, i + 1, letter};
      }
    }
    return std::nullopt;
  };
  const auto deletion = [&]() -> std::optional<Edit> {
    for (std::size_t i = 0; i < n; ++i) {
      if (tryEdit(i, i + 1, {})) return Edit{i, i + 1, {}};
    }
    return std::nullopt;
  };
  if (order == EditOrder::insertionsFirst) {
    if (std::optional<Edit> edit = insertion()) return edit;
    if (std::optional<Edit> edit = substitution()) return edit;
    return deletion();
  }
  if (std::optional<Edit> edit = deletion()) return edit;
  if (std::optional<Edit> edit = substitution()) return edit;
  return insertion();
}

Result<Dict> loadDictFromText(std::string_view lang, std::string_view text, std::string_view name) {
  Result<std::string> image = buildDictImage(lang, text, name);
  Result<Dict> result;
  Dict& dict = result.value;
  dict.ownedImage_ = std::make_unique<const std::string>(std::move(image.value));
  // An image just built is always readable.
  dict.setImage(lang, viewDictImage(*dict.ownedImage_).value_or(DictImage{}));
  result.error = std::move(image.error);
  return result;
}

Result<Dict> loadDictNamed(std::string_view list, std::string_view lang) {
  const std::string name = "dicts/" + std::string(list) + ".bin";
  Result<Dict> result;
  const std::optional<std::string_view> bytes = embeddedFile(name);
  if (!bytes) {
    result.error =
        Error("open dicts/" + std::string(list) + ".txt: file does not exist", ErrorKind::notFound);
    return result;
  }
  std::optional<DictImage> image = viewDictImage(*bytes);
  if (!image) {
    result.error = Error("read " + name + ": not a compiled word list");
    return result;
  }
  result.value.setImage(lang, *image);
  return result;
}

Result<Dict> loadDict(std::string_view lang) {
  return loadDictNamed(std::string(lang) + "_freq", lang);
}

}  // namespace lists
}  // namespace tavo::detect
