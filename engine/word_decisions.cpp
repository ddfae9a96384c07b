#include "engine/word_decisions.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "base/logging.h"
#include "detect/rules/detection_layer.h"
#include "engine/platform.h"
#include "layout/layout_conversion.h"
#include "learn/exceptions.h"
#include "settings/config.h"
#include "unicode/utf8.h"

namespace tavo {

inline namespace engine {

namespace {

// The English layout's keys of the Russian Ж, double quote and full stop:
// a word of the layered detection is judged without them around it.
constexpr char kCapitalZheKey = static_cast<char>(layout::kEnglishRussian.englishKeyOf(U'Ж'));
constexpr char kQuoteKey = static_cast<char>(layout::kEnglishRussian.englishKeyOf(U'"'));
constexpr char kFullStopKey = static_cast<char>(layout::kEnglishRussian.englishKeyOf(U'.'));

bool isPathOrAddressChar(char32_t c) {
  return c == U'/' || c == U':' || c == U'@' || c == U'\\' || c == U'_';
}

// dottedWords: a word of letters and full stops (л.н.толстой, u.s.) is left
// to the detector, which knows names and abbreviations.
template <typename CodePoints>
bool looksLikeContextImpl(const CodePoints& forEach, bool dottedWords = false) {
  bool special = false;
  int dashesAndDots = 0;
  bool digit = false;
  forEach([&](char32_t c) {
    if (isPathOrAddressChar(c)) special = true;
    if (c == U'-' || c == U'.') ++dashesAndDots;
    if (c >= U'0' && c <= U'9') digit = true;
  });
  if (special) return true;
  return dashesAndDots >= 1 && (digit || (dashesAndDots >= 2 && !dottedWords));
}

// Every character looksLikeContextImpl looks for is ASCII, and no byte of a
// longer UTF-8 sequence is, so the bytes stand for the code points.
template <typename F>
void forEachByte(std::string_view word, F&& f) {
  for (const char byte : word) f(static_cast<char32_t>(static_cast<unsigned char>(byte)));
}

// Whether the word may hold a character looksLikeContextImpl looks for
// (- . / the digits : @ backslash and the underscore). Most words, letters
// alone or with a comma, hold none. Eight bytes are tested at a time.
bool mayLookLikeContext(std::string_view word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101U;
  constexpr std::uint64_t kLow7 = kOnes * 0x7F;
  constexpr std::uint64_t kHighBits = kOnes * 0x80;
  const auto any = [](const char* bytes) {
    std::uint64_t x = 0;
    std::memcpy(&x, bytes, sizeof x);
    if ((x & kHighBits) == kHighBits) return false;  // no ASCII: Cyrillic letters
    // The high bit of each byte from - (0x2D) to : (0x3A), after the
    // classic test for a byte between two values; then bytes equal to @,
    // backslash or _ (a zero byte after the XOR).
    const std::uint64_t low = x & kLow7;
    const std::uint64_t between =
        (kOnes * (0x7F + 0x3B) - low) & ~x & (low + kOnes * (0x7F - 0x2C)) & kHighBits;
    const auto zeroByte = [](std::uint64_t y) { return (y - kOnes) & ~y & kHighBits; };
    return (between | zeroByte(x ^ (kOnes * '@')) | zeroByte(x ^ (kOnes * '\\')) |
            zeroByte(x ^ (kOnes * '_'))) != 0;
  };
  const std::size_t n = word.size();
  if (n < sizeof(std::uint64_t)) {
    for (const char byte : word) {
      if ((byte >= '-' && byte <= ':') || byte == '@' || byte == '\\' || byte == '_') return true;
    }
    return false;
  }
  for (std::size_t i = 0; i + sizeof(std::uint64_t) <= n; i += sizeof(std::uint64_t)) {
    if (any(word.data() + i)) return true;
  }
  return any(word.data() + n - sizeof(std::uint64_t));  // the tail, overlapping
}

}  // namespace

bool looksLikeContext(std::u32string_view word) {
  return looksLikeContextImpl([word](auto&& f) {
    for (char32_t c : word) f(c);
  });
}

bool looksLikeContext(std::string_view word) {
  return mayLookLikeContext(word) &&
         looksLikeContextImpl([word](auto&& f) { forEachByte(word, f); });
}

bool looksLikeContextToJudge(std::string_view word, bool layeredDetection) {
  if (!layeredDetection) return looksLikeContext(word);
  std::string_view judged = word.starts_with(kCapitalZheKey) ? word.substr(1) : word;
  while (judged.starts_with(kQuoteKey)) judged.remove_prefix(1);
  while (judged.ends_with(kQuoteKey) || judged.ends_with(kFullStopKey)) judged.remove_suffix(1);
  return mayLookLikeContext(judged) &&
         looksLikeContextImpl([judged](auto&& f) { forEachByte(judged, f); }, true);
}

namespace {

// Learning keeps the word itself, so a learned word ended by a mark
// ("ghbdtn," after learning "ghbdtn") is looked up without its marks too.
// The word as typed goes first: a mark key may carry a letter of the word.
bool isLearnedException(ExceptionStore& store, std::string_view app, std::string_view word) {
  if (store.isException(app, word)) return true;
  std::string_view bare = word;
  while (!bare.empty() && std::ispunct(static_cast<unsigned char>(bare.back())) != 0) {
    bare.remove_suffix(1);
  }
  return bare.size() != word.size() && !bare.empty() && store.isException(app, bare);
}

}  // namespace

SkipDecision shouldSkipWordReasonWithFrontmost(const settings::Config& cfg, ExceptionStore* store,
                                               std::string_view word, FocusFacts* focus,
                                               bool layeredDetection) {
  // One decision object for every answer, built in place of the caller's.
  SkipDecision decision;
  // A code point takes at most four bytes, so a word of enough bytes needs
  // no counting.
  if (cfg.minWordLength > 0 && static_cast<std::int64_t>(word.size() / 4) < cfg.minWordLength) {
    const std::size_t n = utf8::countCodePoints(word);
    if (static_cast<std::int64_t>(n) < cfg.minWordLength) {
      const char32_t c = n == 1 ? utf8::decode(word, 0).cp : 0;
      const bool oneLetterWord = n == 1 && (layout::kEnglishRussian.oneLetterWord(c) != 0 ||
                                            (layeredDetection && detect::isLayerOneLetterWord(c)));
      if (!oneLetterWord) {
        decision.skip = true;
        decision.reason = "min-length";
        return decision;
      }
    }
  }
  if (looksLikeContextToJudge(word, layeredDetection)) {
    decision.skip = true;
    decision.reason = "context-filter";
    return decision;
  }

  if (focus != nullptr) decision.app = focus->frontmostApp();
  const std::string& app = decision.app;
  if (!app.empty()) {  // no application is neither excluded nor this one
    if (cfg.isAppExcluded(app))
      decision.reason = "excluded-app";
    else if (app == kOwnAppId)
      decision.reason = "own-app";
  }
  if (decision.reason.empty() && store != nullptr && isLearnedException(*store, app, word)) {
    logging::vlog("Exception skip: {} in {}", utf8::quote(word), utf8::quote(app));
    decision.reason = "exception";
  }
  decision.skip = !decision.reason.empty();
  return decision;
}

}  // namespace engine
}  // namespace tavo
