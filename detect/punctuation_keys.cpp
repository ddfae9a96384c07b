/*
 * Builds two lookup lists, one for each direction, from what the same physical keys type on the US
 * and the Russian layout. The constructor walks both tables in step and keeps the pairs where both
 * sides are punctuation and differ. readPunctuationKeys first overlays the standard Russian table
 * with the keys an installed layout reports, then hands the result to that constructor.
 */
#include "detect/punctuation_keys.h"

#include "unicode/unicode.h"

namespace tavo::keymap {

// The three tables are parallel: an index names one key in all of them. Index 20 is 0xBF, typing /
// and ? on the US side and . and , on the Russian one.
const std::array<std::uint8_t, kPunctuationKeyCount> kPunctuationVirtualKeys = {
    0xC0, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x30,
    0xBD, 0xBB, 0xDB, 0xDD, 0xDC, 0xBA, 0xDE, 0xBC, 0xBE, 0xBF,
};

const std::array<KeyCaps, kPunctuationKeyCount> kUsEnglishKeys = {{
    {U'`', U'~'}, {U'1', U'!'}, {U'2', U'@'}, {U'3', U'#'},  {U'4', U'$'}, {U'5', U'%'},
    {U'6', U'^'}, {U'7', U'&'}, {U'8', U'*'}, {U'9', U'('},  {U'0', U')'}, {U'-', U'_'},
    {U'=', U'+'}, {U'[', U'{'}, {U']', U'}'}, {U'\\', U'|'}, {U';', U':'}, {U'\'', U'"'},
    {U',', U'<'}, {U'.', U'>'}, {U'/', U'?'},
}};

const std::array<KeyCaps, kPunctuationKeyCount> kStandardRussianKeys = {{
    {U'ё', U'Ё'}, {U'1', U'!'}, {U'2', U'"'}, {U'3', U'№'},  {U'4', U';'}, {U'5', U'%'},
    {U'6', U':'}, {U'7', U'?'}, {U'8', U'*'}, {U'9', U'('},  {U'0', U')'}, {U'-', U'_'},
    {U'=', U'+'}, {U'х', U'Х'}, {U'ъ', U'Ъ'}, {U'\\', U'/'}, {U'ж', U'Ж'}, {U'э', U'Э'},
    {U'б', U'Б'}, {U'ю', U'Ю'}, {U'.', U','},
}};

namespace {

// Letters go through the letter tables, and a digit turned into punctuation
// (or back) would break every number typed inside a word.
bool isPunctuation(char32_t c) {
  return c != 0 && !unicode::isLetter(c) && !unicode::isDecimalDigit(c) &&
         !unicode::isWhiteSpace(c);
}

bool isLetter(char32_t c) {
  return c != 0 && unicode::isLetter(c);
}

}  // namespace

PunctuationKeys::PunctuationKeys() : PunctuationKeys(kStandardRussianKeys) {}

PunctuationKeys::PunctuationKeys(std::span<const KeyCaps, kPunctuationKeyCount> russian) {
  const auto add = [&](char32_t us, char32_t ru) {
    // The US comma shares its key with б and is left out, while @ and " form a pair.
    if (us == ru || !isPunctuation(us) || !isPunctuation(ru)) return;
    // The first key that types a character decides.
    if (find(toRussian_, toRussianCount_, us) == 0) toRussian_[toRussianCount_++] = {us, ru};
    // The US characters are all distinct, but an installed Russian layout may type one character
    // on two keys. Then both US characters convert to it, and it converts back to the one added
    // first. A result of 0 can mean "absent" because isPunctuation keeps 0 out of the pairs.
    if (find(toEnglish_, toEnglishCount_, ru) == 0) toEnglish_[toEnglishCount_++] = {ru, us};
  };
  // Each key adds at most two pairs to a list, which is the capacity of Pairs. Key order, with
  // plain before shifted, settles which duplicate wins.
  for (std::size_t i = 0; i < kPunctuationKeyCount; ++i) {
    add(kUsEnglishKeys[i].plain, russian[i].plain);
    add(kUsEnglishKeys[i].shifted, russian[i].shifted);
  }
}

char32_t PunctuationKeys::find(const Pairs& pairs, std::size_t count, char32_t c) {
  for (std::size_t i = 0; i < count; ++i) {
    if (pairs[i].first == c) return pairs[i].second;
  }
  return 0;
}

char32_t PunctuationKeys::toRussian(char32_t typedOnUs) const {
  return find(toRussian_, toRussianCount_, typedOnUs);
}

char32_t PunctuationKeys::toEnglish(char32_t typedOnRussian) const {
  return find(toEnglish_, toEnglishCount_, typedOnRussian);
}

PunctuationKeys readPunctuationKeys(const ReadRussianKey& read) {
  std::array<KeyCaps, kPunctuationKeyCount> russian = kStandardRussianKeys;
  // Calling an empty std::function would throw, so no reader means the standard layout.
  if (!read) return PunctuationKeys(russian);
  for (std::size_t i = 0; i < kPunctuationKeyCount; ++i) {
    const std::optional<KeyCaps> caps = read(kPunctuationVirtualKeys[i]);
    // A key is taken whole or not at all: if either half is missing, both keep their standard
    // characters.
    if (!caps || caps->plain == 0 || caps->shifted == 0) continue;
    const KeyCaps& standard = kStandardRussianKeys[i];
    // Another kind of layout (a Latin one named Russian, a phonetic one)
    // would turn punctuation into letters: such a key keeps the standard.
    if ((isLetter(caps->plain) && !isLetter(standard.plain)) ||
        (isLetter(caps->shifted) && !isLetter(standard.shifted))) {
      continue;
    }
    // The test above works one way only, so punctuation read where the standard has a letter is
    // accepted and can form a new pair.
    russian[i] = *caps;
  }
  return PunctuationKeys(russian);
}

}  // namespace tavo::keymap
