#include "detect/rules/code_context.h"

#include <algorithm>

#include "detect/text/word_shape.h"
#include "layout/layout_conversion.h"

namespace tavo::detect {
inline namespace rules {

namespace {

bool isLowerAscii(char32_t c) {
  return c >= U'a' && c <= U'z';
}

bool isAsciiLetterOrDigit(char32_t c) {
  return layout::isLatinLetter(c) || (c >= U'0' && c <= U'9');
}

bool writtenInLatin(std::u32string_view codePoints) {
  return std::any_of(codePoints.begin(), codePoints.end(),
                     [](char32_t c) { return layout::isLatinLetter(c); }) &&
         !isMixedScript(codePoints);
}

// A C header's name in the angle brackets of an include: <stdio.h>, and
// stat.h> after its directory. Without the brackets the name reads too
// often as a Russian word in юр (педикюр typed on QWERTY is gtlbr.h).
bool isHeaderName(std::u32string_view codePoints) {
  std::u32string_view name = codePoints;
  const bool opened = name.starts_with(U'<');
  if (opened) name.remove_prefix(1);
  const bool closed = name.ends_with(U'>');
  if (closed) name.remove_suffix(1);
  if (!(opened || closed) || !name.ends_with(U".h")) return false;
  name.remove_suffix(2);
  return !name.empty() && isLowerAscii(name.front()) &&
         std::all_of(name.begin(), name.end(), [](char32_t c) {
           return isLowerAscii(c) || (c >= U'0' && c <= U'9') || c == U'_';
         });
}

// A dash that opens a word is a command's short option (-v, -rf, -la);
// before a longer word it is a list's bullet typed without a space
// (-regbnm is -купить).
constexpr std::size_t kMaxShortOptionLetters = 3;

// Nothing or a space before the character before the word: that
// character opens a token (--dry-run after its two dashes, -rf after its
// one), where a dash inside a word (где-то typed as ult-nj) follows a
// letter.
bool startsToken(char32_t c) {
  return c == 0 || c == U' ' || c == U'\t' || c == U'-';
}

// A path component: a slash that follows a letter or digit of the
// component before, which stayed Latin. A Russian sentence typed on QWERTY
// puts its full stops on the slash, but the word before them converts,
// and a name after initials typed on QWERTY starts with a capital.
bool isPathComponent(WordEdges edges, std::u32string_view codePoints, bool afterKeptLatin) {
  if (edges.before != U'/' || !isLowerAscii(codePoints.front())) return false;
  // An absolute path's first component: a full stop typed on the slash
  // ends the word before it, it never opens one.
  if (startsToken(edges.beforeThat) && edges.beforeThat != U'-') return true;
  // An ellipsis typed on QWERTY is slashes in a row.
  return afterKeptLatin && edges.beforeThat != U' ' && edges.beforeThat != U'/';
}

}  // namespace

bool isCodeContext(WordEdges edges, std::u32string_view codePoints, bool afterKeptLatin) {
  if (codePoints.empty()) return false;
  // Joined by an underscore: a part of an identifier; a call or a manual
  // page's section right after the name, or the argument of a call
  // (sizeof(req)); an option; a part of a compound after a kept Latin part
  // (ID-inside-ns), where Russian typed on QWERTY (ult-nj) converts the
  // part before.
  // The edges are asked first: most words have none of them, and the
  // letters need not be read.
  // An equals sign joins a key to its value (ts=4, --color=auto), and a
  // dash that opens a word is a command's option (-rf).
  const bool joined = edges.before == U'_' || edges.after == U'_' || edges.after == U'(' ||
                      edges.before == U'=' || edges.after == U'=' ||
                      (edges.before == U'(' && isAsciiLetterOrDigit(edges.beforeThat)) ||
                      (edges.before == U'-' && edges.beforeThat == U'-') ||
                      (edges.before == U'-' && startsToken(edges.beforeThat) &&
                       codePoints.size() <= kMaxShortOptionLetters) ||
                      (edges.before == U'-' && afterKeptLatin && isLowerAscii(edges.beforeThat));
  if (!joined && !isPathComponent(edges, codePoints, afterKeptLatin) && !isHeaderName(codePoints)) {
    return false;
  }
  return writtenInLatin(codePoints);
}

}  // namespace rules
}  // namespace tavo::detect
