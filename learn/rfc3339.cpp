/*
 * Converts times between the system clock, RFC 3339 text and a form that holds a UTC instant and a
 * separate offset. Formatting adds the offset to the instant to get local date and time, and
 * parsing subtracts it again, so a parsed time is written back in its own local time. The
 * functions share no state, and input that does not parse gives nullopt.
 */
#include "learn/rfc3339.h"

#include <cstdio>
#include <utility>

namespace tavo {
inline namespace learn {

namespace {

using std::chrono::days;
using std::chrono::sys_days;

constexpr std::int64_t kSecondsPerDay = 86400;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The decimal value of text[pos, pos + width) if every byte is a digit and it
// lies within [min, max].
std::optional<int> readNumber(std::string_view text, std::size_t pos, std::size_t width, int min,
                              int max) {
  // The length of text is not checked here: the caller must make sure that pos + width lies within
  // it. Signs and blanks fail the digit test.
  int value = 0;
  for (std::size_t i = pos; i < pos + width; ++i) {
    if (!isDigit(text[i])) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  if (value < min || value > max) return std::nullopt;
  return value;
}

// Floor division, so times before 1970 split into a day and a time of day
// the same way as later ones.
std::pair<std::int64_t, std::int64_t> splitDays(std::int64_t seconds) {
  // Integer division rounds toward zero, so a negative remainder is moved into the day before. For
  // -1 it gives day 0 and rest -1, corrected to day -1 and 86399, which is 23:59:59 on 1969-12-31.
  std::int64_t day = seconds / kSecondsPerDay;
  std::int64_t rest = seconds % kSecondsPerDay;
  if (rest < 0) {
    rest += kSecondsPerDay;
    --day;
  }
  return {day, rest};
}

}  // namespace

bool isBefore(const TimeWithOffset& a, const TimeWithOffset& b) {
  // Comparing seconds first is correct because nanoseconds stay within 0 to 999,999,999 and count
  // forward, also before 1970.
  return std::pair(a.unixSeconds, a.nanoseconds) < std::pair(b.unixSeconds, b.nanoseconds);
}

TimeWithOffset utcTime(std::chrono::system_clock::time_point point) {
  const auto sinceEpoch =
      std::chrono::duration_cast<std::chrono::nanoseconds>(point.time_since_epoch());
  // Rounding down keeps the fraction non-negative: a quarter second before 1970 becomes -1 seconds
  // and 750,000,000 nanoseconds.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
  TimeWithOffset time;
  time.unixSeconds = seconds.count();
  time.nanoseconds = static_cast<std::int32_t>((sinceEpoch - seconds).count());
  time.offsetSeconds = 0;
  return time;
}

std::string formatRfc3339(const TimeWithOffset& time) {
  // The offset is added before the split because it can change the date: 21:30 UTC on 13 March at
  // +03:00 is 00:30 on 14 March.
  const auto [dayNumber, secondOfDay] = splitDays(time.unixSeconds + time.offsetSeconds);
  const std::chrono::year_month_day date{sys_days{days{dayNumber}}};
  const int hour = static_cast<int>(secondOfDay / 3600);
  const int minute = static_cast<int>(secondOfDay / 60 % 60);
  const int second = static_cast<int>(secondOfDay % 60);

  char buf[64];
  int length = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d",
                             static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                             static_cast<unsigned>(date.day()), hour, minute, second);
  std::string out(buf, static_cast<std::size_t>(length));

  // Padding to nine digits keeps leading zeros: 5,000,000 gives ".005000000", cut to ".005". A
  // zero fraction must not get here, as stripping would leave a lone dot.
  if (time.nanoseconds != 0) {
    std::snprintf(buf, sizeof buf, ".%09d", static_cast<int>(time.nanoseconds));
    std::string_view fraction(buf);
    while (fraction.back() == '0') fraction.remove_suffix(1);
    out.append(fraction);
  }

  if (time.offsetSeconds == 0) {
    out.push_back('Z');
  } else {
    // The sign is taken from the whole offset, not from the hours: -1800 seconds is -30 minutes
    // and gives "-00:30", where the hours alone are 0.
    const int offsetMinutes = time.offsetSeconds / 60;
    const int magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    length = std::snprintf(buf, sizeof buf, "%c%02d:%02d", offsetMinutes < 0 ? '-' : '+',
                           magnitude / 60, magnitude % 60);
    out.append(buf, static_cast<std::size_t>(length));
  }
  return out;
}

std::optional<TimeWithOffset> parseRfc3339(std::string_view text) {
  // 2006-01-02T15:04:05, then the fraction, then Z or the offset.
  constexpr std::size_t kDateTimeLength = 19;
  // This check makes the fixed positions read below valid.
  if (text.size() < kDateTimeLength) return std::nullopt;
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  const auto year = readNumber(text, 0, 4, 0, 9999);
  const auto month = readNumber(text, 5, 2, 1, 12);
  const auto day = readNumber(text, 8, 2, 1, 31);
  const auto hour = readNumber(text, 11, 2, 0, 23);
  const auto minute = readNumber(text, 14, 2, 0, 59);
  const auto second = readNumber(text, 17, 2, 0, 59);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year{*year},
                                         std::chrono::month{static_cast<unsigned>(*month)},
                                         std::chrono::day{static_cast<unsigned>(*day)}};
  // Catches days that pass the range of 1 to 31 but are missing from the month, such as 30
  // February.
  if (!date.ok()) return std::nullopt;

  std::string_view rest = text.substr(kDateTimeLength);
  std::int32_t nanoseconds = 0;
  // A dot without a digit after it stays in rest and is refused as an offset below.
  if (rest.size() >= 2 && rest[0] == '.' && isDigit(rest[1])) {
    std::size_t end = 1;
    // The weight of the first digit, so ".5" gives 500,000,000. After nine digits it has dropped
    // to 0, and further digits add nothing.
    int scale = 100'000'000;
    for (; end < rest.size() && isDigit(rest[end]); ++end) {
      nanoseconds += (rest[end] - '0') * scale;
      scale /= 10;
    }
    rest.remove_prefix(end);
  }

  std::int32_t offsetSeconds = 0;
  if (rest != "Z") {
    // The exact length refuses both a missing offset and text after it.
    if (rest.size() != 6 || (rest[0] != '+' && rest[0] != '-') || rest[3] != ':') {
      return std::nullopt;
    }
    const auto offsetHours = readNumber(rest, 1, 2, 0, 23);
    const auto offsetMinutes = readNumber(rest, 4, 2, 0, 59);
    if (!offsetHours || !offsetMinutes) return std::nullopt;
    // "-05:30" gives (5 * 60 + 30) * 60 = 19800, then -19800.
    offsetSeconds = (*offsetHours * 60 + *offsetMinutes) * 60;
    if (rest[0] == '-') offsetSeconds = -offsetSeconds;
  }

  // Widened to 64 bits before multiplying, because the seconds of dates from 2038 on, or far
  // before 1970, exceed 32 bits.
  const std::int64_t localSeconds =
      static_cast<std::int64_t>(sys_days{date}.time_since_epoch().count()) * kSecondsPerDay +
      *hour * 3600 + *minute * 60 + *second;
  TimeWithOffset time;
  // 12:00 at +03:00 is the instant 09:00 UTC.
  time.unixSeconds = localSeconds - offsetSeconds;
  time.nanoseconds = nanoseconds;
  time.offsetSeconds = offsetSeconds;
  return time;
}

}  // namespace learn
}  // namespace tavo
