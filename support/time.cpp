/*
 * Turns Unix nanoseconds into calendar fields at a fixed offset and renders them as text, and
 * measures the span between two times. The formatters each call civilAt once and then append the
 * parts in order, so rounding and date rules live in one place. Nothing here keeps state.
 */
#include "support/time.h"

namespace tonvari {

namespace {

constexpr int64_t kNanosPerSecond = 1000000000;
constexpr int64_t kSecondsPerDay = 86400;

// Rounds down where C++ division rounds toward zero. One nanosecond before 1970 is thus second -1,
// and floorMod gives the matching 999999999.
int64_t floorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

int64_t floorMod(int64_t a, int64_t b) {
  const int64_t r = a % b;
  return (r != 0 && ((r < 0) != (b < 0))) ? r + b : r;
}

// Howard Hinnant's civil_from_days: days since 1970-01-01 to a proleptic
// Gregorian date.
void civilFromDays(int64_t z, int& year, int& month, int& day) {
  // Counts from 0000-03-01 instead, so that a leap day ends its year. For day 0: era 4, doe
  // 135080, yoe 369, doy 306, mp 10, which gives 1970-01-01.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;                                       // [0, 146096]
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // [0, 365]
  const int64_t mp = (5 * doy + 2) / 153;                                     // [0, 11]
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // Month 0 is March; January and February belong to the next calendar year, hence the added 1
  // below.
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// The width is a minimum: longer numbers are written in full, and a minus sign is not counted.
void appendDigits(std::string& out, int64_t v, int width) {
  if (v < 0) {
    out.push_back('-');
    v = -v;
  }
  char buf[20];
  int n = 0;
  // Runs at least once, so zero still yields a digit.
  do {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (int i = n; i < width; ++i) out.push_back('0');
  while (n > 0) out.push_back(buf[--n]);
}

void appendDateTime(std::string& out, const CivilTime& c, char separator) {
  appendDigits(out, c.year, 4);
  out.push_back('-');
  appendDigits(out, c.month, 2);
  out.push_back('-');
  appendDigits(out, c.day, 2);
  out.push_back(separator);
  appendDigits(out, c.hour, 2);
  out.push_back(':');
  appendDigits(out, c.minute, 2);
  out.push_back(':');
  appendDigits(out, c.second, 2);
}

// "+hh:mm" / "-hh:mm"; seconds of the offset are not shown.
void appendOffset(std::string& out, int32_t offsetSeconds) {
  int64_t off = offsetSeconds;
  // The sign is written separately because the hours may be zero: -1800 gives -00:30.
  out.push_back(off < 0 ? '-' : '+');
  if (off < 0) off = -off;
  appendDigits(out, off / 3600, 2);
  out.push_back(':');
  appendDigits(out, (off % 3600) / 60, 2);
}

void appendZone(std::string& out, int32_t offsetSeconds) {
  if (offsetSeconds == 0) {
    out.push_back('Z');
  } else {
    appendOffset(out, offsetSeconds);
  }
}

}  // namespace

int64_t nanosBetween(const Time& a, const Time& b) {
  // Monotonic readings are compared only when both times have one; otherwise the wall clock
  // decides. The result is positive when b is later.
  if (a.hasMono && b.hasMono) return b.monoNanos - a.monoNanos;
  return b.unixNanos - a.unixNanos;
}

int64_t millisBetween(const Time& a, const Time& b) { return nanosBetween(a, b) / 1000000; }

CivilTime civilAt(const Time& t, int32_t offsetSeconds) {
  // The offset is in whole seconds, so the nanoseconds can be taken from the unshifted time below.
  const int64_t seconds = floorDiv(t.unixNanos, kNanosPerSecond) + offsetSeconds;
  const int64_t days = floorDiv(seconds, kSecondsPerDay);
  const int64_t secondOfDay = floorMod(seconds, kSecondsPerDay);
  CivilTime c{};
  civilFromDays(days, c.year, c.month, c.day);
  c.hour = static_cast<int>(secondOfDay / 3600);
  c.minute = static_cast<int>(secondOfDay % 3600 / 60);
  c.second = static_cast<int>(secondOfDay % 60);
  c.nanos = floorMod(t.unixNanos, kNanosPerSecond);
  c.weekday = static_cast<int>(floorMod(days + 4, 7));  // 1970-01-01 was a Thursday
  return c;
}

std::string rfc3339Nano(const Time& t) {
  const CivilTime c = civilAt(t, t.offsetSeconds);
  std::string out;
  // 19 for date and time, 10 for the fraction, 6 for the offset.
  out.reserve(35);
  appendDateTime(out, c, 'T');
  if (c.nanos != 0) {
    char frac[9];
    int64_t n = c.nanos;
    for (int i = 8; i >= 0; --i) {
      frac[i] = static_cast<char>('0' + n % 10);
      n /= 10;
    }
    // Trailing zeros are dropped, so 120000000 gives .12. The check for nonzero nanos ensures the
    // loop stops.
    int len = 9;
    while (frac[len - 1] == '0') --len;
    out.push_back('.');
    out.append(frac, static_cast<size_t>(len));
  }
  appendZone(out, t.offsetSeconds);
  return out;
}

std::string rfc3339Seconds(const Time& t) {
  const CivilTime c = civilAt(t, t.offsetSeconds);
  std::string out;
  out.reserve(25);
  appendDateTime(out, c, 'T');
  appendZone(out, t.offsetSeconds);
  return out;
}

std::string koreaDisplayMillis(const Time& t) {
  const CivilTime c = civilAt(t, kKoreaOffsetSeconds);
  std::string out;
  out.reserve(30);
  appendDateTime(out, c, ' ');
  out.push_back('.');
  // Cut, not rounded: 999999999 gives 999, so the second never needs a carry.
  appendDigits(out, c.nanos / 1000000, 3);
  out.push_back(' ');
  appendOffset(out, kKoreaOffsetSeconds);
  return out;
}

}  // namespace tonvari
