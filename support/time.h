#pragma once
// Points in time as the program records them: wall-clock nanoseconds since
// 1970-01-01 UTC with the local zone offset in force at that instant, and, for
// times taken from the clock, a monotonic reading for durations.

#include <cstdint>
#include <string>

namespace tonvari {

struct Time {
  int64_t unixNanos = 0;
  int32_t offsetSeconds = 0;  // east of UTC
  bool hasMono = false;
  int64_t monoNanos = 0;

  static Time fromUnixNanos(int64_t nanos, int32_t offsetSeconds) { return Time{nanos, offsetSeconds, false, 0}; }
};

inline constexpr int32_t kKoreaOffsetSeconds = 32400;

// Nanoseconds from `a` to `b`: monotonic when both have a reading, else wall.
int64_t nanosBetween(const Time& a, const Time& b);
// Whole milliseconds from `a` to `b` (truncated toward zero).
int64_t millisBetween(const Time& a, const Time& b);

// RFC 3339 in the time's own zone, fraction with up to nine digits and
// trailing zeros dropped (no fraction at all for whole seconds); "Z" for
// offset 0, else +hh:mm. Example: 2026-12-18T10:00:01.2991+09:00
std::string rfc3339Nano(const Time& t);
// The same with whole seconds: 2026-12-18T10:00:01+09:00
std::string rfc3339Seconds(const Time& t);
// The fixed UTC+9 display of records: "2026-12-18 10:00:01.299 +09:00".
std::string koreaDisplayMillis(const Time& t);

struct CivilTime {
  int year, month, day, hour, minute, second;
  int64_t nanos;  // 0..999999999
  int weekday;    // 0 = Sunday
};
// The civil fields of `t` shifted to `offsetSeconds`.
CivilTime civilAt(const Time& t, int32_t offsetSeconds);

}  // namespace tonvari
