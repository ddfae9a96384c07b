#include "detect/rules/russian_spelling.h"

#include <gtest/gtest.h>

#include "unicode/utf8.h"

namespace tavo::detect {
namespace {

TEST(RussianSpellingTest, SequencesRussianNeverWrites) {
  struct Case {
    const char* word;
    bool breaks;
  };
  const Case cases[] = {
      // A sign after a vowel, a sign or й.
      {"муь", true},
      {"Туь,", true},
      {"раъ", true},
      {"сьъ", true},
      {"майь", true},
      // A word that starts with a sign or ы, also after punctuation.
      {"ьто", true},
      {"ыва", true},
      {"(ъем", true},
      // ы and я after ж ш ч щ.
      {"вщые", true},
      {"жыть", true},
      {"чяс", true},
      // The hard sign before anything but е ё ю я, or ending a word.
      {"съм", true},
      {"хлебъ", true},
      {"хлебъ.", true},
      // Words that look close but are spelled right.
      {"подъезд", false},
      {"объём", false},
      {"ОБЪЁМ", false},
      {"жюри", false},
      {"брошюра", false},
      {"йод", false},
      {"ёж", false},
      {"льёт", false},
      {"чаща", false},
      {"шьёт", false},
      {"", false},
      // Other scripts and punctuation end a sequence.
      {"ау-ьа", true},
      {"а.ь", true},
      {"lem", false},
      {"ау ба", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(breaksRussianSpelling(utf8::toCodePoints(c.word)), c.breaks) << c.word;
  }
}

}  // namespace
}  // namespace tavo::detect
