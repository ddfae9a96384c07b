#include "layout/keyboard_layout.h"

#include "unicode/unicode.h"

namespace tavo::layout {

namespace {

bool isLetter(char32_t c) {
  return c != 0 && unicode::isLetter(c);
}

}  // namespace

KeyboardLayout KeyboardLayout::read(const KeyboardLayout& standard, const ReadKey& read) {
  KeyTable keys = standard.keys();
  if (!read) return KeyboardLayout(keys);
  for (std::size_t i = 0; i < kMainKeyCount; ++i) {
    const std::optional<KeyCaps> caps = read(kMainVirtualKeys[i]);
    if (!caps || caps->plain == 0 || caps->shifted == 0) continue;
    const KeyCaps& known = standard.keys()[i];
    // Another kind of layout (a Latin one named Russian, a phonetic one)
    // would turn punctuation into letters: such a key keeps the standard.
    if ((isLetter(caps->plain) && !isLetter(known.plain)) ||
        (isLetter(caps->shifted) && !isLetter(known.shifted))) {
      continue;
    }
    keys[i] = *caps;
  }
  return KeyboardLayout(keys);
}

}  // namespace tavo::layout
