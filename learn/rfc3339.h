// Points in time as exceptions.json writes them: RFC 3339 text with the
// fraction of the second to nanosecond precision. A time keeps the UTC offset
// it was read with, so a file edited by hand in local time is written back in
// the same local time.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavo {

inline namespace learn {

struct TimeWithOffset {
  // 0001-01-01T00:00:00Z, the time a record has when its file gave none.
  static constexpr std::int64_t kZeroTimeUnixSeconds = -62135596800;

  std::int64_t unixSeconds = kZeroTimeUnixSeconds;  // the instant, seconds since 1970 UTC
  std::int32_t nanoseconds = 0;                     // 0 to 999,999,999
  std::int32_t offsetSeconds = 0;                   // east of UTC; 0 is written as "Z"

  friend bool operator==(const TimeWithOffset&, const TimeWithOffset&) = default;
};

// Compares instants only: the same moment in two offsets is neither before
// the other.
bool isBefore(const TimeWithOffset& a, const TimeWithOffset& b);

// The wall-clock point in UTC.
TimeWithOffset utcTime(std::chrono::system_clock::time_point point);

// "2025-03-14T09:26:53.5897932Z": trailing zeros of the fraction dropped, no
// fraction when it is zero, "+03:00" style offsets otherwise.
std::string formatRfc3339(const TimeWithOffset& time);

// Strict RFC 3339: four-digit year 0000 to 9999, valid month, day, hour,
// minute and second (no leap second), upper-case T and Z, an optional
// fraction of any length (digits past the ninth are cut off), offsets
// +hh:mm / -hh:mm below 24 hours. nullopt for anything else.
std::optional<TimeWithOffset> parseRfc3339(std::string_view text);

}  // namespace learn
}  // namespace tavo
