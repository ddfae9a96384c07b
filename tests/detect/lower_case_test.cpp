#include "detect/text/lower_case.h"

#include <gtest/gtest.h>

#include <string>

#include "unicode/utf8.h"

namespace tavo::detect {
namespace {

// The byte-level fast paths give what the general mapping gives, for every
// code point UTF-8 writes in one or two bytes and for broken sequences
// around the Cyrillic lead bytes.
TEST(LowerSimple, AgreesWithTheGeneralMapping) {
  std::string text;
  for (char32_t c = 0; c < 0x800; ++c) {
    text.clear();
    utf8::append(text, c);
    text.append("Я");
    utf8::append(text, c);
    ASSERT_EQ(lowerSimple(text), utf8::toLowerSimple(text)) << static_cast<unsigned>(c);
    // The same after letters that the fast part takes.
    text.insert(0, "Жz");
    ASSERT_EQ(lowerSimple(text), utf8::toLowerSimple(text)) << static_cast<unsigned>(c);
  }
  for (const char* broken : {"\xd0", "\xd0Z", "\xd1\xd0\x90", "Д\xd0", "\xd0\xc0", "\x90\xd0"}) {
    EXPECT_EQ(lowerSimple(broken), utf8::toLowerSimple(broken)) << broken;
  }
  EXPECT_EQ(lowerSimple("ЁЖИК Ѐ Ѳ"), "ёжик ѐ ѳ");
  // Longer than the fast part's buffer, with other code points on either
  // side of its limit.
  std::string longText;
  for (int i = 0; i < 40; ++i) longText.append(i % 7 == 0 ? "ΩЯ" : "ЯZ");
  longText.append("\xd0");
  EXPECT_EQ(lowerSimple(longText), utf8::toLowerSimple(longText));
}

TEST(LowerSimple, AppendsToWhatIsThere) {
  std::string out = "Уже ";
  appendLowerSimple(out, "ПРИВЕТ, World");
  EXPECT_EQ(out, "Уже привет, world");
}

}  // namespace
}  // namespace tavo::detect
