/*
 * Checks parseRfc3339, formatRfc3339 and isBefore against fixed texts and instants. An instant is
 * held as Unix seconds in UTC, nanoseconds within that second, and the offset of the local time it
 * was written in. The round-trip table goes from text to these parts and back, while the single
 * tests cover comparison and input whose text changes on the way. A second table holds texts that
 * must be refused.
 */
#include "learn/rfc3339.h"

#include <gtest/gtest.h>

#include <string>

namespace tavo {
inline namespace learn {

namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

// One text and the parts it must split into. nanoseconds counts forward from unixSeconds even
// before 1970: 1969-12-31T23:59:59.999999999Z is second -1 plus 999999999, not second 0 minus 1.
struct RoundTripCase {
  std::string text;
  std::int64_t unixSeconds;
  std::int32_t nanoseconds;
  std::int32_t offsetSeconds;
};

class Rfc3339RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// unixSeconds is UTC: 2025-01-01T00:30:00+23:59 is 00:31:00 on 31 December in UTC, so 1735605060,
// while offsetSeconds stays 86340 for writing the local time back. The last check compares with
// the input, so a text fits here only if it is already in the form the writer produces.
TEST_P(Rfc3339RoundTrip, ParsesToTheInstantAndWritesTheSameText) {
  const RoundTripCase& c = GetParam();
  const auto parsed = parseRfc3339(c.text);
  ASSERT_TRUE(parsed.has_value()) << c.text;
  EXPECT_EQ(parsed->unixSeconds, c.unixSeconds);
  EXPECT_EQ(parsed->nanoseconds, c.nanoseconds);
  EXPECT_EQ(parsed->offsetSeconds, c.offsetSeconds);
  EXPECT_EQ(formatRfc3339(*parsed), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Rfc3339RoundTrip,
    ::testing::Values(
        RoundTripCase{"2025-03-14T09:26:53.5897932Z", 1741944413, 589793200, 0},
        RoundTripCase{"2025-03-14T09:26:53Z", 1741944413, 0, 0},
        RoundTripCase{"2025-03-14T09:26:53.000000001Z", 1741944413, 1, 0},
        RoundTripCase{"2025-03-14T09:26:53.1Z", 1741944413, 100000000, 0},
        // Local time with its offset: the instant is UTC, the text keeps the offset.
        RoundTripCase{"2025-03-14T12:26:53.5+03:00", 1741944413, 500000000, 3 * 3600},
        RoundTripCase{"2025-03-14T04:56:53-04:30", 1741944413, 0, -(4 * 3600 + 30 * 60)},
        RoundTripCase{"2025-01-01T00:30:00+23:59", 1735605060, 0, 23 * 3600 + 59 * 60},
        // Dates before 1970 and the ends of the year range.
        RoundTripCase{"1969-12-31T23:59:59.999999999Z", -1, 999999999, 0},
        RoundTripCase{"0001-01-01T00:00:00Z", TimeWithOffset::kZeroTimeUnixSeconds, 0, 0},
        RoundTripCase{"0000-02-29T00:00:00Z", -62162121600, 0, 0},
        RoundTripCase{"9999-12-31T23:59:59Z", 253402300799, 0, 0},
        RoundTripCase{"2024-02-29T12:00:00Z", 1709208000, 0, 0}));

TEST(Rfc3339, WritesTheFractionWithoutTrailingZerosAndUtcAsZ) {
  const auto start = system_clock::time_point(seconds(1741944413));
  EXPECT_EQ(formatRfc3339(utcTime(start)), "2025-03-14T09:26:53Z");
  EXPECT_EQ(formatRfc3339(utcTime(start + std::chrono::milliseconds(120))),
            "2025-03-14T09:26:53.12Z");
  EXPECT_EQ(formatRfc3339(TimeWithOffset{}), "0001-01-01T00:00:00Z");
}

TEST(Rfc3339, ReadsZeroOffsetAsUtcAndCutsDigitsPastNanoseconds) {
  const auto zeroOffset = parseRfc3339("2025-03-14T09:26:53+00:00");
  ASSERT_TRUE(zeroOffset);
  EXPECT_EQ(formatRfc3339(*zeroOffset), "2025-03-14T09:26:53Z");

  // The tenth digit is dropped, not rounded: .1234567899 gives 123456789, where rounding would
  // give 123456790.
  const auto longFraction = parseRfc3339("2025-03-14T09:26:53.1234567899Z");
  ASSERT_TRUE(longFraction);
  EXPECT_EQ(longFraction->nanoseconds, 123456789);
  EXPECT_EQ(formatRfc3339(*longFraction), "2025-03-14T09:26:53.123456789Z");
}

TEST(Rfc3339, ComparesInstantsRegardlessOfOffset) {
  const auto utc = *parseRfc3339("2025-03-14T09:26:53Z");
  const auto moscow = *parseRfc3339("2025-03-14T12:26:53+03:00");
  const auto later = *parseRfc3339("2025-03-14T09:26:53.000000001Z");
  // Neither is before the other, which is how equal instants show: 12:26:53 at +03:00 is 09:26:53
  // in UTC.
  EXPECT_FALSE(isBefore(utc, moscow));
  EXPECT_FALSE(isBefore(moscow, utc));
  EXPECT_TRUE(isBefore(moscow, later));
  EXPECT_FALSE(isBefore(later, moscow));
}

class Rfc3339Rejects : public ::testing::TestWithParam<std::string> {};

TEST_P(Rfc3339Rejects, Text) {
  EXPECT_FALSE(parseRfc3339(GetParam()).has_value());
}

// Near misses of a valid text. 2025 is no leap year, so 29 February is refused, and second 60 is
// refused even at 23:59. T and Z must be upper case, the offset needs its colon, hours below 24
// and minutes below 60, and full-width digits don't count as digits.
INSTANTIATE_TEST_SUITE_P(
    Texts, Rfc3339Rejects,
    ::testing::Values("", "2025-03-14", "2025-03-14T09:26:53", "2025-03-14 09:26:53Z",
                      "2025-03-14t09:26:53Z", "2025-03-14T09:26:53z", "2025-02-29T00:00:00Z",
                      "2025-04-31T00:00:00Z", "2025-13-01T00:00:00Z", "2025-00-01T00:00:00Z",
                      "2025-03-00T00:00:00Z", "2025-03-14T24:00:00Z", "2025-03-14T09:60:00Z",
                      "2025-03-14T23:59:60Z", "2025-03-14T09:26:53.Z", "2025-03-14T09:26:53,5Z",
                      "2025-03-14T09:26:53+24:00", "2025-03-14T09:26:53+03:60",
                      "2025-03-14T09:26:53+0300", "2025-03-14T09:26:53+03", "2025-03-14T9:26:53Z",
                      "+2025-03-14T09:26:53Z", "20250-03-14T09:26:53Z", "2025-03-14T09:26:53ZZ",
                      "2025-03-14T09:26:53 Z", "２０２５-03-14T09:26:53Z"));

}  // namespace
}  // namespace learn
}  // namespace tavo
