#include "detect/dict.h"

#include <algorithm>
#include <mutex>

#include "detect/embedded_files.h"
#include "detect/lower_case.h"
#include "detect/morphology.h"
#include "detect/stemmer.h"
#include "unicode/unicode.h"
#include "unicode/utf8.h"

namespace tavo::detect {

namespace {

using namespace std::string_view_literals;

// The tables address their keys with 32-bit offsets; lower-casing may make
// a text at most half as long again.
constexpr std::size_t kMaxListBytes = std::size_t{1} << 31;
// A line, counted with its line feed, may take at most 64 KiB.
constexpr std::size_t kMaxLineBytes = 64 * 1024;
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
  std::string lower;      // the looked-up word, lower-cased
  std::string folded;     // the same with ё written as е
  std::string variant;    // a base with its final consonant alternated
  std::string candidate;  // a variant with an ending appended
  std::string fuzzy;      // a fuzzyFind candidate
};

Dict::Dict() : work_(std::make_unique<Workspace>("")) {}
Dict::~Dict() = default;
Dict::Dict(Dict&&) noexcept = default;
Dict& Dict::operator=(Dict&&) noexcept = default;

std::int64_t Dict::rank(std::string_view lowerWord) const {
  const std::uint32_t* found = words_.find(lowerWord);
  return found == nullptr ? 0 : *found;
}

void Dict::addLine(std::string_view lowerWord, std::uint32_t position) {
  // A repeat keeps its first rank and adds no stem.
  if (!words_.insert(lowerWord, position)) return;
  longestWord_ = std::max(longestWord_, utf8::countCodePoints(lowerWord));
  const std::string_view stem = work_->stemmer.stem(lowerWord);
  if (!stem.empty() && stems_.insert(stem, 0)) {
    longestStem_ = std::max(longestStem_, utf8::countCodePoints(stem));
  }
}

// Has accepts nothing longer than a listed word or stem plus the longest
// suffix it can strip; fuzzyFind skips words whose every candidate is longer.
bool Dict::tooLongForAnyWord(std::size_t codePoints) const {
  return codePoints > std::max(longestWord_, longestStem_) + kLongestAcceptedSuffix;
}

bool Dict::has(std::string_view word) const {
  const std::lock_guard lock(work_->mu);
  return hasLocked(word);
}

bool Dict::hasLocked(std::string_view word) const {
  Workspace& work = *work_;
  assignLowerSimple(work.lower, word);
  const std::string_view lower = work.lower;
  if (words_.contains(lower)) return true;

  const bool russian = lang_ == "ru";
  if (russian && lower.find(kYo) != std::string_view::npos) {
    work.folded.assign(lower);
    foldYoInPlace(work.folded);
    if (words_.contains(std::string_view(work.folded))) return true;
  }

  const std::string_view stem = work.stemmer.stem(lower);
  if (utf8::countCodePoints(stem) >= kMinStemCodePoints && stems_.contains(stem)) return true;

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
  std::string& candidate = work_->candidate;
  const auto listedWith = [&](std::string_view ending) {
    candidate.assign(variant);
    candidate.append(ending);
    return words_.contains(std::string_view(candidate));
  };
  for (const std::string_view verbEnding : ruVerbEndings()) {
    if (listedWith(verbEnding)) return true;
  }
  return words_.contains(variant) || listedWith("а"sv) || listedWith("о"sv) || listedWith("ь"sv) ||
         listedWith("ка"sv);
}

std::optional<std::string> Dict::fuzzyFind(std::string_view word) const {
  const std::size_t n = utf8::countCodePoints(word);
  // The shortest candidates, the deletions, have n - 1 code points.
  if (n > 0 && tooLongForAnyWord(n - 1)) return std::nullopt;

  // Work on the word's code points re-encoded, so that every candidate is
  // valid UTF-8 even when the word is not.
  const std::u32string codePoints = utf8::toCodePoints(word);
  const std::string valid = utf8::fromCodePoints(codePoints);
  std::vector<std::size_t> offsets;  // byte offset of each code point, then the end
  offsets.reserve(n + 1);
  for (std::size_t pos = 0; pos < valid.size(); pos += utf8::decode(valid, pos).length) {
    offsets.push_back(pos);
  }
  offsets.push_back(valid.size());

  const std::lock_guard lock(work_->mu);
  std::string& candidate = work_->fuzzy;
  // The word with code points [from, to) replaced by letter (0: by nothing).
  const auto tryEdit = [&](std::size_t from, std::size_t to, char32_t letter) {
    candidate.assign(valid, 0, offsets[from]);
    if (letter != 0) utf8::append(candidate, letter);
    candidate.append(valid, offsets[to]);
    return hasLocked(candidate);
  };

  for (std::size_t i = 0; i <= n; ++i) {
    for (const char32_t letter : ruAlphabet()) {
      if (tryEdit(i, i, letter)) return candidate;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    for (const char32_t letter : ruAlphabet()) {
      if (letter != codePoints[i] && tryEdit(i, i + 1, letter)) return candidate;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (tryEdit(i, i + 1, 0)) return candidate;
  }
  return std::nullopt;
}

bool matchesDictScript(std::string_view word, std::string_view lang) {
  bool (*allowed)(char32_t) = nullptr;
  if (lang == "en") {
    allowed = [](char32_t c) { return c == U'-' || c == U'\'' || unicode::isLatin(c); };
  } else if (lang == "ru") {
    allowed = [](char32_t c) { return c == U'-' || unicode::isCyrillic(c); };
  } else {
    return true;
  }
  for (std::size_t pos = 0; pos < word.size();) {
    const utf8::Decoded d = utf8::decode(word, pos);
    if (!allowed(d.cp)) return false;
    pos += d.length;
  }
  return true;
}

Result<Dict> loadDictFromText(std::string_view lang, std::string_view text, std::string_view name) {
  Result<Dict> result;
  Dict& dict = result.value;
  dict.lang_ = std::string(lang);
  dict.work_ = std::make_unique<Dict::Workspace>(lang);
  if (text.size() >= kMaxListBytes) {
    result.error = Error("read " + std::string(name) + ": larger than 2 GiB");
    return result;
  }
  const std::size_t lines =
      static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  // Sized once: a list has no more words than lines, and fewer stems than
  // words, each no longer than its line.
  dict.words_ = WordTable(lines, text.size());
  dict.stems_ = WordTable(lines, text.size());

  std::string lower;
  std::uint32_t accepted = 0;
  std::size_t lineNumber = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    ++lineNumber;
    const std::size_t lineFeed = text.find('\n', pos);
    const std::size_t end = lineFeed == std::string_view::npos ? text.size() : lineFeed;
    const std::size_t next = lineFeed == std::string_view::npos ? text.size() : lineFeed + 1;
    if (next - pos > kMaxLineBytes) {
      result.error = Error("read " + std::string(name) + ": line " + std::to_string(lineNumber) +
                           " is longer than 64 KiB");
      return result;
    }
    assignLowerSimple(lower, utf8::trimSpace(text.substr(pos, end - pos)));
    pos = next;
    if (lower.empty() || lower.front() == '#' || !matchesDictScript(lower, lang)) continue;
    dict.addLine(lower, ++accepted);
  }
  return result;
}

Result<Dict> loadDict(std::string_view lang) {
  const std::string name = "dicts/" + std::string(lang) + "_freq.txt";
  const std::optional<std::string_view> text = embeddedFile(name);
  if (!text) {
    Result<Dict> missing;
    missing.error = Error("open " + name + ": file does not exist", ErrorKind::notFound);
    return missing;
  }
  return loadDictFromText(lang, *text, name);
}

}  // namespace tavo::detect
