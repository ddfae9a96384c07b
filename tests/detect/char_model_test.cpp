#include "detect/models/char_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/error.h"

namespace tavo::detect {
namespace {

// A model over the alphabet "_ab" (boundary, a, b) in which every
// prediction has probability 10^-step, except that b after "_ a" is likely.
std::string tinyModel(std::uint8_t everyCell, std::uint8_t bAfterA) {
  std::string bytes = "TVCM";
  bytes += '\x01';                      // version
  bytes += '\x03';                      // alphabet size
  bytes += std::string("\x14\x00", 2);  // step 0.020
  for (const char32_t c : {U'\0', U'a', U'b'}) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((c >> (8 * i)) & 0xFF);
  }
  std::string cells(27, static_cast<char>(everyCell));
  cells[(0 * 3 + 1) * 3 + 2] = static_cast<char>(bAfterA);
  return bytes + cells;
}

TEST(CharModelTest, ScoresMeanLog10PerLetterWithTheEndOfTheWord) {
  const std::string bytes = tinyModel(100, 10);  // -2.0 everywhere, -0.2 for b after _a
  Result<CharModel> model = loadCharModelFromBytes(bytes, "tiny");
  ASSERT_FALSE(model.failed()) << model.error.text();
  // a (-2.0), b after _a (-0.2), end (-2.0): three predictions.
  EXPECT_NEAR(model.value.score(U"ab"), -4.2 / 3, 1e-9);
  EXPECT_NEAR(model.value.score(U"AB"), -4.2 / 3, 1e-9) << "capitals read as small letters";
  EXPECT_NEAR(model.value.score(U"ba"), -6.0 / 3, 1e-9);
  // A code point outside the alphabet costs more than any trigram.
  EXPECT_LT(model.value.score(U"a?"), model.value.score(U"aa"));
  EXPECT_EQ(model.value.alphabetLetters(U"ab?"), 2U);
  EXPECT_EQ(model.value.score(U""), 0);
}

TEST(CharModelTest, RejectsMalformedModels) {
  const std::string good = tinyModel(1, 1);
  std::string badVersion = good;
  badVersion[4] = '\x02';
  for (const std::string& bytes : {std::string(), std::string("XXXX") + good.substr(4), badVersion,
                                   good.substr(0, 40), good + "x"}) {
    EXPECT_TRUE(loadCharModelFromBytes(bytes, "bad").failed()) << bytes.size();
  }
}

TEST(CharModelTest, BuiltInModelsPreferTheirOwnLanguage) {
  Result<CharModel> ru = loadCharModel("ru");
  Result<CharModel> en = loadCharModel("en");
  ASSERT_FALSE(ru.failed()) << ru.error.text();
  ASSERT_FALSE(en.failed()) << en.error.text();
  EXPECT_GT(ru.value.score(U"приветствие"), en.value.score(U"ghbdtncndbt"));
  EXPECT_GT(en.value.score(U"knowledge"), ru.value.score(U"лтщцдувпу"));
  // ё reads as е.
  EXPECT_EQ(ru.value.score(U"ёлка"), ru.value.score(U"елка"));
  EXPECT_TRUE(loadCharModel("de").error.is(ErrorKind::notFound));
}

}  // namespace
}  // namespace tavo::detect
