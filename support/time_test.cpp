/*
 * Checks the text forms, civil fields and durations of Time against literal expected values,
 * without reading the clock. Instants are built by at() from nanoseconds since 1970 and a zone
 * offset, so they start without a monotonic reading; only the durations test adds readings by
 * hand. Several cases sit before 1970 or next to a day boundary, where truncating division would
 * pick the wrong second or day.
 */
#include "support/time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace tonvari {
namespace {

constexpr int64_t kSec = 1000000000;
// 2026-12-18T01:00:01Z
constexpr int64_t kBase = 1797555601 * kSec;

Time at(int64_t nanos, int32_t offset = 0) { return Time::fromUnixNanos(nanos, offset); }

TEST(Time, Rfc3339Nano) {
  struct Case {
    Time t;
    std::string want;
  };
  // Instants before 1970 have to be split by rounding down: -1500000000 ns is second -2 plus
  // 500000000 ns, hence 23:59:58.5. The two int64_t limits are the earliest and latest instants
  // that unixNanos can hold.
  const Case cases[] = {
      {at(kBase), "2026-12-18T01:00:01Z"},
      {at(kBase, kKoreaOffsetSeconds), "2026-12-18T10:00:01+09:00"},
      {at(kBase + 299100000, kKoreaOffsetSeconds), "2026-12-18T10:00:01.2991+09:00"},
      {at(kBase + 1), "2026-12-18T01:00:01.000000001Z"},
      {at(kBase + 999999999), "2026-12-18T01:00:01.999999999Z"},
      {at(kBase + 500000000, -19800), "2026-12-17T19:30:01.5-05:30"},
      {at(kBase, -3600), "2026-12-18T00:00:01-01:00"},
      {at(0), "1970-01-01T00:00:00Z"},
      {at(-1), "1969-12-31T23:59:59.999999999Z"},
      {at(-1500000000), "1969-12-31T23:59:58.5Z"},
      {at(-14182940 * kSec), "1969-07-20T20:17:40Z"},
      {at(-2203891200 * kSec), "1900-03-01T00:00:00Z"},
      {at(1709251199 * kSec + 7 * kSec / 10), "2024-02-29T23:59:59.7Z"},
      {at(std::numeric_limits<int64_t>::min()), "1677-09-21T00:12:43.145224192Z"},
      {at(std::numeric_limits<int64_t>::max()), "2262-04-11T23:47:16.854775807Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(rfc3339Nano(c.t), c.want);
}

TEST(Time, Rfc3339SecondsDropsTheFraction) {
  EXPECT_EQ(rfc3339Seconds(at(kBase + 999999999, kKoreaOffsetSeconds)), "2026-12-18T10:00:01+09:00");
  EXPECT_EQ(rfc3339Seconds(at(kBase)), "2026-12-18T01:00:01Z");
  // The instant lies inside second -1; cutting toward zero would print 1970-01-01T00:00:00Z.
  EXPECT_EQ(rfc3339Seconds(at(-1)), "1969-12-31T23:59:59Z");
}

TEST(Time, KoreaDisplayIgnoresTheTimesOwnZone) {
  // 2026-12-18T15:30:00Z is past midnight in Korea.
  const int64_t lateUtc = 1797607800 * kSec;
  // Milliseconds are cut, not rounded: 999999999 ns shows as .999 and the second stays 00.
  EXPECT_EQ(koreaDisplayMillis(at(lateUtc + 999999999)), "2026-12-19 00:30:00.999 +09:00");
  EXPECT_EQ(koreaDisplayMillis(at(lateUtc, -18000)), "2026-12-19 00:30:00.000 +09:00");
  EXPECT_EQ(koreaDisplayMillis(at(kBase + 299100000, kKoreaOffsetSeconds)), "2026-12-18 10:00:01.299 +09:00");
  EXPECT_EQ(koreaDisplayMillis(at(-1)), "1970-01-01 08:59:59.999 +09:00");
}

TEST(Time, CivilFields) {
  const CivilTime c = civilAt(at(kBase + 42), kKoreaOffsetSeconds);
  EXPECT_EQ(c.year, 2026);
  EXPECT_EQ(c.month, 12);
  EXPECT_EQ(c.day, 18);
  EXPECT_EQ(c.hour, 10);
  EXPECT_EQ(c.minute, 0);
  EXPECT_EQ(c.second, 1);
  EXPECT_EQ(c.nanos, 42);
  EXPECT_EQ(c.weekday, 5);  // Friday

  EXPECT_EQ(civilAt(at(0), 0).weekday, 4);                   // Thursday
  EXPECT_EQ(civilAt(at(-14182940 * kSec), 0).weekday, 0);    // Sunday
  EXPECT_EQ(civilAt(at(-1), 0).weekday, 3);                  // Wednesday
  // This is day -25508. Day 0 is weekday 4, and (-25508 + 4) % 7 is -3 in C++, which has to be
  // raised by 7 to give 4.
  EXPECT_EQ(civilAt(at(-2203891200 * kSec), 0).weekday, 4);  // 1900-03-01, Thursday
}

TEST(Time, Durations) {
  Time a = at(kBase);
  Time b = at(kBase + 5 * kSec);
  EXPECT_EQ(nanosBetween(a, b), 5 * kSec);  // wall clock without readings

  a.hasMono = true;
  a.monoNanos = 1000;
  EXPECT_EQ(nanosBetween(a, b), 5 * kSec);  // one reading is not enough
  b.hasMono = true;
  b.monoNanos = 1000 + 2500000;
  EXPECT_EQ(nanosBetween(a, b), 2500000);  // monotonic wins even if the wall clock jumped
  EXPECT_EQ(millisBetween(a, b), 2);
  EXPECT_EQ(millisBetween(b, a), -2);  // toward zero
  EXPECT_EQ(millisBetween(at(0), at(999999)), 0);
}

}  // namespace
}  // namespace tonvari
