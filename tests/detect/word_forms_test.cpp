#include "detect/text/word_forms.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "detect/text/lower_case.h"
#include "detect/text/text_split.h"
#include "detect/text/word_shape.h"
#include "layout/layout_conversion.h"
#include "unicode/utf8.h"

namespace tavo::detect {
namespace {

// Each form must be what the function the rules called before gives for
// the word; the words cover both scripts, neither, both at once, letters
// whose lower case is longer or shorter in UTF-8, and invalid bytes.
constexpr std::string_view kWords[] = {
    "ghbdtn,",
    "Ghbdtn",
    "Привет.",
    "ПРИВЕТ",
    "Ёж",
    "to`",
    "[the",
    "\"HeLLo!\"",
    "~Ab{",
    "ghbвет",
    "123",
    "--",
    "\u0130stanbul",  // İ lower-cases to one byte
    "\u023Ab",        // Ⱥ lower-cases to three bytes
    "ab\xD0",         // a truncated sequence at the end
    "\xE2\x82z.",     // an invalid sequence before letters
    "x",
};

void expectFormsOf(WordForms& forms, std::string_view word) {
  SCOPED_TRACE(utf8::quote(word));
  const std::u32string codePoints = utf8::toCodePoints(word);
  const layout::Script script = layout::detectScript(word);
  EXPECT_EQ(forms.typed(), word);
  EXPECT_EQ(forms.codePoints(), codePoints);
  EXPECT_EQ(forms.script(), script);
  EXPECT_EQ(forms.mixedScript(), isMixedScript(codePoints));
  EXPECT_EQ(forms.lower(), lowerSimple(word));
  EXPECT_EQ(forms.lowerCodePoints(), utf8::toCodePoints(lowerSimple(word)));
  const std::string converted = layout::kEnglishRussian.convert(script, word);
  EXPECT_EQ(forms.converted(), converted);
  EXPECT_EQ(forms.convertedCodePoints(), utf8::toCodePoints(converted));
  EXPECT_EQ(forms.lowerConverted(), lowerSimple(converted));
  EXPECT_EQ(forms.lowerConvertedCodePoints(), utf8::toCodePoints(lowerSimple(converted)));
  EXPECT_EQ(forms.convertedWithoutLast(),
            layout::kEnglishRussian.convert(script, withoutLastCodePoint(word)));
}

TEST(WordFormsTest, EachFormIsWhatItsFunctionGives) {
  WordForms forms;
  for (const std::string_view word : kWords) {
    forms.reset(word);
    expectFormsOf(forms, word);
  }
}

// The buffers outlive the word: after a word whose every form was read, a
// shorter or longer word must not see a form of the word before, whichever
// forms it asks for first.
TEST(WordFormsTest, NewWordForgetsTheFormsOfTheOneBefore) {
  WordForms forms;
  for (const std::string_view before : kWords) {
    for (const std::string_view word : kWords) {
      forms.reset(before);
      expectFormsOf(forms, before);
      forms.reset(word);
      expectFormsOf(forms, word);
    }
  }
}

TEST(WordFormsTest, KnownCodePointsGiveTheSameFormsAsDecoding) {
  const std::string word = "Ghbdtn,";
  const std::u32string codePoints = utf8::toCodePoints(word);
  WordForms forms;
  forms.reset("Привет");
  (void)forms.converted();
  const std::string_view core = withoutLastCodePoint(word);
  forms.reset(core, std::u32string_view(codePoints).substr(0, codePoints.size() - 1));
  expectFormsOf(forms, core);
}

}  // namespace
}  // namespace tavo::detect
