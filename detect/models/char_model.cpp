/*
 * Turns the bytes of a trigram model into a CharModel and rates words with it. Loading checks the
 * header and the exact size before anything is indexed, then maps code points, capitals included,
 * to small symbols. Scoring walks a word through that map and adds up one table cell per symbol,
 * each chosen by the two symbols before it, so its indexing relies on the loader's checks.
 */
#include "detect/models/char_model.h"

#include <cstring>
#include <string>

#include "detect/lists/embedded_files.h"

namespace tavo::detect {
inline namespace models {

namespace {

constexpr std::string_view kMagic = "TVCM";
constexpr std::uint8_t kFormatVersion = 1;
// What a code point outside the alphabet costs, in log10 units: rarer than
// any smoothed trigram of the tables.
constexpr double kNotInAlphabetLog10 = -6.0;

std::uint32_t readLittleEndian(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    // The cast through unsigned char keeps a byte of 0x80 or more from sign-extending over the
    // higher bits: E8 03 reads as 1000.
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

// The upper-case partner within the two alphabets, 0 when there is none.
char32_t upperOf(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  if (c >= U'а' && c <= U'я') return c - 0x20;
  return 0;
}

Result<CharModel> invalid(std::string_view name, std::string_view what) {
  Result<CharModel> result;
  result.error = Error(std::string(name) + ": " + std::string(what));
  return result;
}

}  // namespace

std::uint8_t CharModel::symbolOf(char32_t c) const {
  return c < symbols_.size() ? symbols_[c] : kNotInAlphabet;
}

double CharModel::score(std::u32string_view word) const {
  if (word.empty() || alphabetSize_ == 0) return 0;
  const std::size_t v = alphabetSize_;
  // Symbol 0 is the word boundary, so the first letter is predicted from two boundaries.
  std::size_t a = 0;
  std::size_t b = 0;
  std::uint32_t quantised = 0;
  double outside = 0;
  const auto predict = [&](std::uint8_t c) {
    if (c == kNotInAlphabet) {
      outside += kNotInAlphabetLog10;
      // The next prediction starts afresh, as after a boundary.
      a = 0;
      b = 0;
      return;
    }
    // The table is a flattened cube with the predicted symbol varying fastest: with v = 10,
    // symbols 1, 2, 3 read cell 123. Cells hold negated logarithms in units of step_, summed as
    // integers and scaled once at the end.
    quantised += static_cast<unsigned char>(cells_[(a * v + b) * v + c]);
    a = b;
    b = c;
  };
  for (const char32_t c : word) predict(symbolOf(c));
  predict(0);
  const double total = -static_cast<double>(quantised) * step_ + outside;
  // The closing boundary is a prediction too, hence the + 1. Two letters with a quantised sum of
  // 300 and a step of 0.02 give -6 / 3 = -2.
  return total / static_cast<double>(word.size() + 1);
}

std::size_t CharModel::alphabetLetters(std::u32string_view word) const {
  std::size_t letters = 0;
  for (const char32_t c : word) {
    const std::uint8_t symbol = symbolOf(c);
    letters += symbol != kNotInAlphabet && symbol != 0;
  }
  return letters;
}

Result<CharModel> loadCharModelFromBytes(std::string_view bytes, std::string_view name) {
  constexpr std::size_t kHeader = 8;
  // The size test comes first, since the fixed header fields are read without further checks.
  if (bytes.size() < kHeader || bytes.substr(0, 4) != kMagic) {
    return invalid(name, "not a character model");
  }
  if (static_cast<std::uint8_t>(bytes[4]) != kFormatVersion) {
    return invalid(name, "unknown character model version");
  }
  const std::size_t v = static_cast<unsigned char>(bytes[5]);
  const std::uint32_t stepThousandths = readLittleEndian(bytes, 6, 2);
  const std::size_t cellsAt = kHeader + 4 * v;
  // Symbols stay below v, so a table of exactly v * v * v cells keeps every lookup in score within
  // bounds; v = 3 needs 8 + 12 + 27 = 47 bytes. The upper bound on v keeps a real symbol from
  // equalling kNotInAlphabet.
  if (v < 2 || v >= CharModel::kNotInAlphabet || stepThousandths == 0 ||
      bytes.size() != cellsAt + v * v * v) {
    return invalid(name, "character model of the wrong size");
  }

  Result<CharModel> result;
  CharModel& model = result.value;
  model.alphabetSize_ = v;
  model.step_ = stepThousandths / 1000.0;
  model.symbols_.fill(CharModel::kNotInAlphabet);
  // Entry 0 belongs to the boundary, so its four bytes are skipped.
  for (std::size_t i = 1; i < v; ++i) {
    const char32_t c = readLittleEndian(bytes, kHeader + 4 * i, 4);
    if (c >= model.symbols_.size()) return invalid(name, "letter outside the model's range");
    const auto symbol = static_cast<std::uint8_t>(i);
    model.symbols_[c] = symbol;
    // A capital lies below its small letter, so the range check above covers it as well.
    if (const char32_t upper = upperOf(c); upper != 0) model.symbols_[upper] = symbol;
  }
  // ё and Ё read as е in the Russian model.
  if (const std::uint8_t ye = model.symbolOf(U'е'); ye != CharModel::kNotInAlphabet) {
    model.symbols_[U'ё'] = ye;
    model.symbols_[U'Ё'] = ye;
  }
  model.cells_ = bytes.substr(cellsAt);
  return result;
}

Result<CharModel> loadCharModel(std::string_view lang) {
  const std::string name = "model/" + std::string(lang) + "_trigrams.bin";
  const std::optional<std::string_view> bytes = embeddedFile(name);
  if (!bytes) {
    Result<CharModel> missing;
    missing.error = Error("open " + name + ": file does not exist", ErrorKind::notFound);
    return missing;
  }
  return loadCharModelFromBytes(*bytes, name);
}

}  // namespace models
}  // namespace tavo::detect
