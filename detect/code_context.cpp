#include "detect/code_context.h"

#include <algorithm>

#include "detect/keymap.h"
#include "detect/word_shape.h"

namespace tavo::detect {

namespace {

bool isLowerAscii(char32_t c) {
  return c >= U'a' && c <= U'z';
}

bool isAsciiLetterOrDigit(char32_t c) {
  return keymap::isLatinLetter(c) || (c >= U'0' && c <= U'9');
}

bool writtenInLatin(std::u32string_view codePoints) {
  return std::any_of(codePoints.begin(), codePoints.end(),
                     [](char32_t c) { return keymap::isLatinLetter(c); }) &&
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

// A path component: a slash that follows a letter or digit of the
// component before, which stayed Latin. A Russian sentence typed on QWERTY
// puts its full stops on the slash, but the word before them converts,
// and a name after initials typed on QWERTY starts with a capital.
bool isPathComponent(WordEdges edges, std::u32string_view codePoints, bool afterKeptLatin) {
  return edges.before == U'/' && afterKeptLatin && isAsciiLetterOrDigit(edges.beforeThat) &&
         isLowerAscii(codePoints.front());
}

}  // namespace

bool isCodeContext(WordEdges edges, std::u32string_view codePoints, bool afterKeptLatin) {
  if (codePoints.empty()) return false;
  // Joined by an underscore: a part of an identifier; a call or a manual
  // page's section right after the name; a long option (a single dash also
  // joins the parts of Russian words, где-то, typed on QWERTY as ult-nj).
  // The edges are asked first: most words have none of them, and the
  // letters need not be read.
  const bool joined = edges.before == U'_' || edges.after == U'_' || edges.after == U'(' ||
                      (edges.before == U'-' && edges.beforeThat == U'-');
  if (!joined && !isPathComponent(edges, codePoints, afterKeptLatin) && !isHeaderName(codePoints)) {
    return false;
  }
  return writtenInLatin(codePoints);
}

}  // namespace tavo::detect
