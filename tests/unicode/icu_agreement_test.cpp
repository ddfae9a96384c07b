// Compares every property and mapping of the generated tables with ICU for
// every code point. ICU is only a test dependency: the program carries its
// own tables.

// ICU's utypes.h would pull in ICU's "unicode/utf8.h", which the project's
// own unicode/utf8.h shadows on this include path; none of its macros are
// needed here.
#define U_NO_DEFAULT_INCLUDE_UTF_HEADERS 1

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/uversion.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "unicode/unicode.h"

namespace tavo::unicode {
namespace {

constexpr int kMaxReportedMismatches = 8;

std::string hex(UChar32 c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

bool icuCategoryIn(UChar32 c, std::uint32_t mask) {
  return (U_GET_GC_MASK(c) & mask) != 0;
}

bool icuIsGraphic(UChar32 c) {
  return c == 0x20 ||
         icuCategoryIn(c, U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK);
}

UScriptCode icuScript(UChar32 c) {
  UErrorCode err = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(c, &err);
  return U_SUCCESS(err) ? script : USCRIPT_INVALID_CODE;
}

// Full lower case of the one-code-point string under the root locale, so no
// language-specific rows apply and the final-sigma context never holds.
std::u32string icuLowerFull(UChar32 c) {
  UChar src[2];
  int32_t srcLength = 0;
  UBool isError = false;
  U16_APPEND(src, srcLength, 2, c, isError);
  if (isError) return U"<not encodable>";
  UChar dest[16];
  UErrorCode err = U_ZERO_ERROR;
  const int32_t length = u_strToLower(dest, 16, src, srcLength, "", &err);
  if (U_FAILURE(err)) return U"<error>";
  std::u32string out;
  for (int32_t i = 0; i < length;) {
    UChar32 cp;
    U16_NEXT(dest, i, length, cp);
    out.push_back(static_cast<char32_t>(cp));
  }
  return out;
}

std::u32string ourLowerFull(char32_t c) {
  char32_t out[kMaxFullLower] = {};
  return std::u32string(out, toLowerFull(c, out));
}

std::string describe(const std::u32string& cps) {
  std::string out;
  for (const char32_t c : cps) {
    if (!out.empty()) out += ' ';
    out += hex(static_cast<UChar32>(c));
  }
  return out;
}

TEST(IcuAgreement, UnicodeVersionIs15_0) {
  UVersionInfo version;
  u_getUnicodeVersion(version);
  EXPECT_EQ(version[0], 15);
  EXPECT_EQ(version[1], 0);
}

// One comparison for every code point: the value ours gives and the value
// ICU gives, as text for the failure message.
struct Comparison {
  std::string name;
  std::function<std::string(UChar32)> ours;
  std::function<std::string(UChar32)> icu;
};

std::string yesNo(bool b) {
  return b ? "yes" : "no";
}

class IcuAgreementTest : public testing::TestWithParam<Comparison> {};

TEST_P(IcuAgreementTest, EveryCodePoint) {
  const Comparison& comparison = GetParam();
  int mismatches = 0;
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    const std::string ours = comparison.ours(c);
    const std::string icu = comparison.icu(c);
    if (ours == icu) continue;
    ADD_FAILURE() << comparison.name << " of " << hex(c) << ": ours " << ours << ", ICU " << icu;
    if (++mismatches == kMaxReportedMismatches) {
      FAIL() << "stopping after " << kMaxReportedMismatches << " mismatches";
    }
  }
}

// Comparing values as text keeps every property in one table; the cost
// (a few seconds for all code points) is fine for a native-only test.
std::vector<Comparison> comparisons() {
  auto cp = [](UChar32 c) { return static_cast<char32_t>(c); };
  auto mapped = [](char32_t c) { return hex(static_cast<UChar32>(c)); };
  return {
      {"WhiteSpace", [=](UChar32 c) { return yesNo(isWhiteSpace(cp(c))); },
       [](UChar32 c) { return yesNo(u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)); }},
      {"Letter", [=](UChar32 c) { return yesNo(isLetter(cp(c))); },
       [](UChar32 c) { return yesNo(icuCategoryIn(c, U_GC_L_MASK)); }},
      {"DecimalDigit", [=](UChar32 c) { return yesNo(isDecimalDigit(cp(c))); },
       [](UChar32 c) { return yesNo(u_charType(c) == U_DECIMAL_DIGIT_NUMBER); }},
      {"Punct", [=](UChar32 c) { return yesNo(isPunct(cp(c))); },
       [](UChar32 c) { return yesNo(icuCategoryIn(c, U_GC_P_MASK)); }},
      {"Graphic", [=](UChar32 c) { return yesNo(isGraphic(cp(c))); },
       [](UChar32 c) { return yesNo(icuIsGraphic(c)); }},
      {"Latin", [=](UChar32 c) { return yesNo(isLatin(cp(c))); },
       [](UChar32 c) { return yesNo(icuScript(c) == USCRIPT_LATIN); }},
      {"Cyrillic", [=](UChar32 c) { return yesNo(isCyrillic(cp(c))); },
       [](UChar32 c) { return yesNo(icuScript(c) == USCRIPT_CYRILLIC); }},
      {"LowerSimple", [=](UChar32 c) { return mapped(toLowerSimple(cp(c))); },
       [=](UChar32 c) { return mapped(cp(u_tolower(c))); }},
      {"FoldSimple", [=](UChar32 c) { return mapped(foldSimple(cp(c))); },
       [=](UChar32 c) { return mapped(cp(u_foldCase(c, U_FOLD_CASE_DEFAULT))); }},
      {"LowerFull", [=](UChar32 c) { return describe(ourLowerFull(cp(c))); },
       [](UChar32 c) { return describe(icuLowerFull(c)); }},
  };
}

INSTANTIATE_TEST_SUITE_P(Unicode, IcuAgreementTest, testing::ValuesIn(comparisons()),
                         [](const testing::TestParamInfo<Comparison>& param) {
                           return param.param.name;
                         });

}  // namespace
}  // namespace tavo::unicode
