#include "detect/dict.h"

#include <algorithm>
#include <mutex>
#include <span>
#include <vector>

#include "detect/embedded_files.h"
#include "detect/lower_case.h"
#include "detect/morphology.h"
#include "detect/stemmer.h"
#include "unicode/utf8.h"

namespace tavo::detect {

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
constexpr std::string_view kYe = "е"sv;

// ё and е have UTF-8 forms of the same length, so folding is in place.
void foldYoInPlace(std::string& word) {
  for (std::size_t pos = word.find(kYo); pos != std::string::npos; pos = word.find(kYo, pos)) {
    word.replace(pos, kYo.size(), kYe);
  }
}

}  // namespace

struct Dict::Workspace {
  explicit Workspace(std::string_view lang) : stemmer(lang) {}

  std::mutex mu;
  Stemmer stemmer;
  std::string lower;                      // the looked-up word, lower-cased
  std::string folded;                     // the same with ё written as е
  std::string variant;                    // a base with its final consonant alternated
  std::string fuzzy;                      // a fuzzyFind candidate
  std::string fuzzyWord;                  // the word fuzzyFind edits, as valid UTF-8
  std::vector<std::size_t> fuzzyOffsets;  // where its code points start
};

Dict::Dict() : work_(std::make_unique<Workspace>("")) {}
Dict::~Dict() = default;
Dict::Dict(Dict&&) noexcept = default;
Dict& Dict::operator=(Dict&&) noexcept = default;

std::int64_t Dict::rank(std::string_view lowerWord) const {
  return image_.words.find(lowerWord).value_or(0);
}

// Has accepts nothing longer than a listed word or stem plus the longest
// suffix it can strip; fuzzyFind skips words whose every candidate is longer.
bool Dict::tooLongForAnyWord(std::size_t codePoints) const {
  return codePoints > std::max(image_.longestWord, image_.longestStem) + kLongestAcceptedSuffix;
}

bool Dict::has(std::string_view word) const {
  const std::lock_guard lock(work_->mu);
  return hasLocked(word);
}

bool Dict::hasLocked(std::string_view word) const {
  Workspace& work = *work_;
  assignLowerSimple(work.lower, word);
  const std::string_view lower = work.lower;
  if (image_.words.contains(lower)) return true;

  const bool russian = lang_ == "ru";
  std::string_view folded = lower;
  if (russian && lower.find(kYo) != std::string_view::npos) {
    work.folded.assign(lower);
    foldYoInPlace(work.folded);
    folded = work.folded;
    if (image_.words.contains(folded)) return true;
  }

  // The Russian stemmer writes ё as е and then only strips endings, so its
  // stem is a prefix of the folded word: when the stems' filter holds no
  // long enough prefix of it, the stem cannot be listed and the stemmer,
  // the costliest step, need not run (most fuzzyFind candidates).
  if (!russian || image_.stems.mayHoldPrefixOf(folded, kMinStemCodePoints)) {
    const std::string_view stem = work.stemmer.stem(lower);
    if (utf8::countCodePoints(stem) >= kMinStemCodePoints && image_.stems.contains(stem)) {
      return true;
    }
  }

  return russian && hasInflectedFormLocked(lower);
}

bool Dict::hasInflectedFormLocked(std::string_view lowerWord) const {
  if (lowerWord.empty()) return false;
  for (const std::string_view ending : ruWordEndings()) {
    // Comparing the last byte first turns away most endings without a call.
    if (ending.back() != lowerWord.back() || !lowerWord.ends_with(ending)) continue;
    const std::string_view base = lowerWord.substr(0, lowerWord.size() - ending.size());
    if (utf8::countCodePoints(base) < kMinBaseCodePoints) continue;
    if (forEachConsonantVariant(base, work_->variant, [this](std::string_view variant) {
          return hasDictionaryFormLocked(variant);
        })) {
      return true;
    }
  }
  return false;
}

// Whether a base (after the ending is removed) leads to a listed word: an
// infinitive, the base itself or with а, о, ь, or a noun in -ка.
bool Dict::hasDictionaryFormLocked(std::string_view variant) const {
  const WordHashPrefix base = wordHashPrefix(variant);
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
  const std::size_t n = utf8::countCodePoints(word);
  // The shortest candidates, the deletions, have n - 1 code points.
  if (n > 0 && tooLongForAnyWord(n - 1)) return std::nullopt;

  const std::lock_guard lock(work_->mu);
  Workspace& work = *work_;
  // Work on the word's code points re-encoded, so that every candidate is
  // valid UTF-8 even when the word is not, with the byte offset of each
  // code point, then the end.
  std::string& valid = work.fuzzyWord;
  std::vector<std::size_t>& offsets = work.fuzzyOffsets;
  valid.clear();
  offsets.clear();
  for (std::size_t pos = 0; pos < word.size();) {
    const utf8::Decoded d = utf8::decode(word, pos);
    offsets.push_back(valid.size());
    utf8::append(valid, d.cp);
    pos += d.length;
  }
  offsets.push_back(valid.size());

  std::string& candidate = work.fuzzy;
  // The word with code points [from, to) replaced by letter (empty: by
  // nothing).
  const auto tryEdit = [&](std::size_t from, std::size_t to, std::string_view letter) {
    candidate.assign(valid, 0, offsets[from]);
    candidate.append(letter);
    candidate.append(valid, offsets[to]);
    return hasLocked(candidate);
  };
  const std::span<const std::string_view> alphabet = ruAlphabetUtf8();

  for (std::size_t i = 0; i <= n; ++i) {
    for (const std::string_view letter : alphabet) {
      if (tryEdit(i, i, letter)) return candidate;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::string_view own(valid.data() + offsets[i], offsets[i + 1] - offsets[i]);
    for (const std::string_view letter : alphabet) {
      if (letter != own && tryEdit(i, i + 1, letter)) return candidate;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (tryEdit(i, i + 1, {})) return candidate;
  }
  return std::nullopt;
}

Result<Dict> loadDictFromText(std::string_view lang, std::string_view text, std::string_view name) {
  Result<std::string> image = buildDictImage(lang, text, name);
  Result<Dict> result;
  Dict& dict = result.value;
  dict.lang_ = std::string(lang);
  dict.work_ = std::make_unique<Dict::Workspace>(lang);
  dict.ownedImage_ = std::make_unique<const std::string>(std::move(image.value));
  // An image just built is always readable.
  dict.image_ = viewDictImage(*dict.ownedImage_).value_or(DictImage{});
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
  result.value.lang_ = std::string(lang);
  result.value.work_ = std::make_unique<Dict::Workspace>(lang);
  result.value.image_ = *image;
  return result;
}

Result<Dict> loadDict(std::string_view lang) {
  return loadDictNamed(std::string(lang) + "_freq", lang);
}

}  // namespace tavo::detect
