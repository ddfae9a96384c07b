/*
 * Compiles a word list's text into one run of bytes and opens such bytes again as tables.
 * buildDictImage goes through the text line by line and hands each accepted, lower-cased word to
 * an ImageBuilder, which fills the word table, the stem table and the prefix filter together.
 * image() writes them one after another behind the header. viewDictImage walks the same sequence,
 * learning from each view how many bytes it used and so where the next part starts, so the writing
 * and reading orders must change together.
 */
#include "detect/lists/dict_image.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "detect/morphology/stemmer.h"
#include "detect/text/lower_case.h"
#include "unicode/unicode.h"
#include "unicode/utf8.h"

namespace tavo::detect {
inline namespace lists {

namespace {

constexpr std::string_view kMagic = "TAVOWL03";
constexpr std::size_t kHeaderBytes = 16;
// Ranks are 32-bit; a text this long would overflow the tables long before
// its end anyway, and is turned away before any work.
constexpr std::size_t kMaxListBytes = std::size_t{1} << 31;
// A line, counted with its line feed, may take at most 64 KiB.
constexpr std::size_t kMaxLineBytes = 64 * 1024;

// Low byte first whatever the machine: 300 (0x12c) becomes 2c 01 00 00. Bits above the 32nd are
// dropped.
void append32(std::string& out, std::size_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(v >> shift & 0xff));
}

// The caller makes sure that four bytes are there. The cast to unsigned char keeps bytes from 0x80
// up from being sign-extended over the higher bits.
std::size_t read32(std::string_view bytes, std::size_t pos) {
  std::size_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    v |= static_cast<std::size_t>(static_cast<unsigned char>(bytes[pos + i])) << (8 * i);
  }
  return v;
}

struct ImageBuilder {
  explicit ImageBuilder(std::string_view lang) : stemmer(lang), russian(lang == "ru") {}

  // states[n] is the hash state after the first n bytes, and only states at code point ends count.
  // For дом (6 bytes) the ends are at 2, 4 and 6, and only the third reaches the minimum, so
  // states[6] alone is inserted.
  void addPrefixes(std::string_view word) {
    states.resize(word.size() + 1);
    states[0] = wordHashPrefix({}).state;
    wordHashStates(word, 0, states.data());
    std::size_t codePoints = 0;
    for (std::size_t i = 0; i < word.size(); ++i) {
      const bool boundary = i + 1 == word.size() || !utf8::isContinuationByte(word[i + 1]);
      if (boundary && ++codePoints >= kMinFilteredPrefixCodePoints) prefixes.insert(states[i + 1]);
    }
  }

  // False, adding nothing, when the word or its stem would take its table
  // past the bytes a table can address.
  bool addLine(std::string_view lowerWord, std::uint32_t position) {
    const std::string_view stem = stemmer.stem(lowerWord);
    // Both tables are asked before either is changed, so a refused word leaves no half-added
    // entry.
    if (!words.fits(lowerWord) || !stems.fits(stem)) return false;
    // A repeat keeps its first rank and adds no stem.
    if (!words.insert(lowerWord, position)) return true;
    longestWord = std::max(longestWord, utf8::countCodePoints(lowerWord));
    // Many words share a stem; insert is true only for a new one, so its length is measured once.
    if (!stem.empty() && stems.insert(stem, 0)) {
      longestStem = std::max(longestStem, utf8::countCodePoints(stem));
    }
    if (russian) {
      addPrefixes(lowerWord);
      folded.assign(lowerWord);
      for (std::size_t pos = folded.find("ё"); pos != std::string::npos;
           pos = folded.find("ё", pos)) {
        // Both letters take two bytes in UTF-8, so the length and later offsets stay the same.
        folded.replace(pos, 2, "е");
      }
      if (folded != lowerWord) addPrefixes(folded);
    }
    return true;
  }

  std::string image() const {
    std::string out(kMagic);
    append32(out, longestWord);
    append32(out, longestStem);
    words.appendTo(out);
    stems.appendTo(out);
    prefixes.appendTo(out);
    return out;
  }

  Stemmer stemmer;
  bool russian = false;
  KeyFilterBuilder prefixes;
  std::string folded;
  std::vector<std::uint64_t> states;
  WordTableBuilder words;
  WordTableBuilder stems;
  std::size_t longestWord = 0;
  std::size_t longestStem = 0;
};

}  // namespace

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

Result<std::string> buildDictImage(std::string_view lang, std::string_view text,
                                   std::string_view name) {
  Result<std::string> result;
  ImageBuilder builder(lang);
  // The error still comes with a well-formed image, one without words.
  if (text.size() >= kMaxListBytes) {
    result.value = builder.image();
    result.error = Error("read " + std::string(name) + ": larger than 2 GiB");
    return result;
  }
  std::string lower;
  std::uint32_t accepted = 0;
  std::size_t lineNumber = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    ++lineNumber;
    const std::size_t lineFeed = text.find('\n', pos);
    const std::size_t end = lineFeed == std::string_view::npos ? text.size() : lineFeed;
    const std::size_t next = lineFeed == std::string_view::npos ? text.size() : lineFeed + 1;
    // The line feed counts: 65535 bytes and a line feed pass, one byte more does not.
    if (next - pos > kMaxLineBytes) {
      result.error = Error("read " + std::string(name) + ": line " + std::to_string(lineNumber) +
                           " is longer than 64 KiB");
      break;
    }
    assignLowerSimple(lower, utf8::trimSpace(text.substr(pos, end - pos)));
    pos = next;
    // Skipped lines raise lineNumber but not accepted. A repeated word does raise accepted, so
    // ranks can have gaps: the lines a, a, b give a rank 1 and b rank 3.
    if (lower.empty() || lower.front() == '#' || !matchesDictScript(lower, lang)) continue;
    if (!builder.addLine(lower, ++accepted)) {
      result.error = Error("read " + std::string(name) + ": line " + std::to_string(lineNumber) +
                           " and the lines after it do not fit in one list");
      break;
    }
  }
  // Also reached after a break, so an error comes with the words added before it.
  result.value = builder.image();
  return result;
}

std::optional<DictImage> viewDictImage(std::string_view bytes) {
  if (bytes.size() < kHeaderBytes || !bytes.starts_with(kMagic)) return std::nullopt;
  DictImage image;
  // The magic takes bytes 0 to 7, the two lengths start at 8 and 12, and the tables at 16, which
  // kHeaderBytes must match.
  image.longestWord = read32(bytes, kMagic.size());
  image.longestStem = read32(bytes, kMagic.size() + 4);
  std::size_t used = 0;
  std::optional<WordTable> words = WordTable::view(bytes.substr(kHeaderBytes), used);
  if (!words) return std::nullopt;
  std::size_t offset = kHeaderBytes + used;
  std::optional<WordTable> stems = WordTable::view(bytes.substr(offset), used);
  if (!stems) return std::nullopt;
  offset += used;
  std::optional<KeyFilter> prefixes = KeyFilter::view(bytes.substr(offset), used);
  if (!prefixes) return std::nullopt;
  image.words = *words;
  image.stems = *stems;
  image.prefixes = *prefixes;
  return image;
}

}  // namespace lists
}  // namespace tavo::detect
