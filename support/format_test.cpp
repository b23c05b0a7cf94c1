/*
 * Pins down the exact text that format, errorf and quote produce, with Go's fmt and strconv as the
 * model. Most tests build a table of pairs, the produced string beside the expected one, and hand
 * it to one helper that compares them in order. The errorf test instead checks the returned Error
 * directly, since its cause and kind matter as much as its text. The tests share no state, so they
 * can run in any order.
 */
#include "support/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace tonvari {
namespace {

// Both strings are owned, so a row stays valid after the temporaries that built it are gone.
struct Case {
  std::string got;
  std::string want;
};

// All rows are evaluated while the list is built, before the first comparison. A failure is
// reported at the line inside this helper, so the zero-based index is what identifies the row.
void expectAll(const std::initializer_list<Case>& cases) {
  int i = 0;
  for (const Case& c : cases) {
    // EXPECT_EQ does not stop the test, so one run reports every differing row.
    EXPECT_EQ(c.got, c.want) << "case " << i;
    ++i;
  }
}

TEST(Format, Verbs) {
  // Unsigned on purpose: hex output of a negative integer is a minus sign and the magnitude, so
  // the same bits in an int32_t would give 0x-7FF8FB70. The magnitude of the int64_t minimum,
  // 2^63, does not fit int64_t itself.
  const uint32_t hr = 0x80070490u;
  expectAll({
      {format("plain"), "plain"},
      {format("%s|%v", "텍스트", std::string("b")), "텍스트|b"},
      {format("%d %v %d", 42, -7, uint16_t{65535}), "42 -7 65535"},
      {format("%t %v", true, false), "true false"},
      {format("%x %X", 255, 255), "ff FF"},
      {format("%x", -255), "-ff"},
      {format("%x %X", "hi", "\xff\x01"), "6869 FF01"},
      {format("0x%08X", hr), "0x80070490"},
      {format("%c%c", 0xD55C, 65), "한A"},
      {format("100%%"), "100%"},
      {format("%d", std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {format("%d", std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
      {format("%x", std::numeric_limits<int64_t>::min()), "-8000000000000000"},
      {format("%+d %+d", 5, -5), "+5 -5"},
  });
}

// The sign counts towards the width and stays before the zeros: -255 under %08x is '-' plus seven
// digits. "한글" is six bytes but two runes, so %5s still adds three spaces.
TEST(Format, WidthAndPadding) {
  expectAll({
      {format("[%3d][%-3d][%03d]", 5, 5, 5), "[  5][5  ][005]"},
      {format("[%03d][%08x]", -5, -255), "[-05][-00000ff]"},
      {format("%08x|%08X", 0xBEEF, 0xBEEF), "0000beef|0000BEEF"},
      {format("%02d:%02d", 3, 123), "03:123"},
      {format("[%-10s]", "abc"), "[abc       ]"},
      {format("[%10s]", "abc"), "[       abc]"},
      // Width counts runes, not bytes.
      {format("[%5s][%-4s]", "한글", "가"), "[   한글][가   ]"},
      {format("[%6q]", "a"), "[   \"a\"]"},
      {format("[%5t][%-6v]", true, false), "[ true][false ]"},
      // '-' wins over '0'; '0' does not pad text.
      {format("[%-05d][%05s][%06x]", 7, "ab", "ab"), "[7    ][   ab][  6162]"},
      {format("[%2d]", 12345), "[12345]"},
  });
}

TEST(Format, FloatsLikeGo) {
  expectAll({
      {format("%v", 1.5), "1.5"},
      {format("%v", 3.0), "3"},
      {format("%v", -0.0), "-0"},
      {format("%v", 0.0), "0"},
      {format("%v", 123456.0), "123456"},
      {format("%v", 1e6), "1e+06"},
      {format("%v", 1234567.0), "1.234567e+06"},
      {format("%v", 0.0001), "0.0001"},
      {format("%v", 0.00001), "1e-05"},
      {format("%v", 0.1 + 0.2), "0.30000000000000004"},
      {format("%v", 1e100), "1e+100"},
      {format("%v", -2.5e-10), "-2.5e-10"},
      {format("%v %v", std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()), "+Inf -Inf"},
      {format("%v", std::numeric_limits<double>::quiet_NaN()), "NaN"},
      {format("%v", 0.5f), "0.5"},
      {format("[%6v]", 1.5), "[   1.5]"},
  });
}

TEST(Format, MismatchesPrintLikeGo) {
  // A default-constructed Error means "no error"; it prints as <nil> with no type name before it.
  const Error none;
  const Error boom("boom");
  expectAll({
      {format("%d", "abc"), "%!d(string=abc)"},
      {format("%s", 5), "%!s(int=5)"},
      {format("%s", 5u), "%!s(uint=5)"},
      {format("%d", true), "%!d(bool=true)"},
      {format("%t", 1), "%!t(int=1)"},
      {format("%d", 1.5), "%!d(float64=1.5)"},
      {format("%x", true), "%!x(bool=true)"},
      {format("%d", boom), "%!d(error=boom)"},
      {format("%d", none), "%!d(<nil>)"},
      {format("%q", none), "%!q(<nil>)"},
      {format("%z", 1), "%!z(int=1)"},
      {format("%w", "text"), "%!w(string=text)"},
      // The padding of a mismatch applies to the value inside.
      {format("%5d", "ab"), "%!d(string=   ab)"},
      {format("%d %s", 1), "1 %!s(MISSING)"},
      {format("%d", 1, "x"), "1%!(EXTRA string=x)"},
      {format("", 1, "x", none), "%!(EXTRA int=1, string=x, <nil>)"},
      {format("100%"), "100%!(NOVERB)"},
      {format("%-0"), "%!(NOVERB)"},
  });
}

// Under %s, %q and %x an Error acts as its message: %x gives the bytes of "boom", 62 6f 6f 6d.
TEST(Format, Errors) {
  const Error none;
  const Error boom("boom");
  expectAll({
      {format("%v %s %w", boom, boom, boom), "boom boom boom"},
      {format("%v|%s|%w", none, none, none), "<nil>|<nil>|<nil>"},
      {format("%q", boom), "\"boom\""},
      {format("%x", boom), "626f6f6d"},
  });
}

TEST(Format, ErrorfWrapsTheFirstErrorOfW) {
  const Error cause("디스크 가득 참", ErrorKind::notExist);
  const Error other("other");
  const Error e = errorf("save %q: %w", "설정.json", cause);
  EXPECT_EQ(e.text(), "save \"설정.json\": 디스크 가득 참");
  EXPECT_EQ(e.cause(), cause);
  EXPECT_TRUE(e.wraps(cause));
  // The kind was given only to the cause, so is() has to find it through the wrapping.
  EXPECT_TRUE(e.is(ErrorKind::notExist));

  // Only %w wraps, and only the first Error it consumes.
  const Error v = errorf("a %v", cause);
  EXPECT_EQ(v.text(), "a 디스크 가득 참");
  EXPECT_FALSE(v.wraps(cause));
  // Here `other` is the first argument, but under %v, and comes again under the second %w; neither
  // makes it the cause.
  const Error two = errorf("%v %w %w", other, cause, other);
  EXPECT_EQ(two.cause(), cause);
  EXPECT_FALSE(two.wraps(other));

  // An empty error under %w prints <nil> and wraps nothing.
  const Error nil = errorf("x: %w", Error());
  // The result is still an error although the wrapped one is empty.
  EXPECT_FALSE(nil.ok());
  EXPECT_EQ(nil.text(), "x: <nil>");
  EXPECT_TRUE(nil.cause().ok());

  const Error plain = errorf("no args");
  EXPECT_EQ(plain.text(), "no args");
  EXPECT_TRUE(plain.cause().ok());
}

TEST(Quote, LikeGoStrconvQuote) {
  expectAll({
      {quote(""), "\"\""},
      {quote("안녕하세요 PC방"), "\"안녕하세요 PC방\""},
      {quote("a\r\nb"), "\"a\\r\\nb\""},
      {quote("\a\b\f\t\v"), "\"\\a\\b\\f\\t\\v\""},
      {quote("\"q\" \\"), "\"\\\"q\\\" \\\\\""},
      {quote("'"), "\"'\""},
      {quote(std::string("\x00\x1b\x7f", 3)), "\"\\x00\\x1b\\x7f\""},
      // Bytes that are not UTF-8: truncated, overlong, surrogate, stray continuation.
      {quote("a\xff"
             "b"),
       "\"a\\xffb\""},
      {quote("\xed\x95"), "\"\\xed\\x95\""},
      {quote("\xc0\xaf"), "\"\\xc0\\xaf\""},
      {quote("\xed\xa0\x80"), "\"\\xed\\xa0\\x80\""},
      {quote("\x80"), "\"\\x80\""},
      // Not printable: separators other than U+0020, format and private-use characters.
      {quote("\u2028\u2029"), "\"\\u2028\\u2029\""},
      {quote("\u00a0\u3000"), "\"\\u00a0\\u3000\""},
      {quote("\u00ad\ufeff\u200b"), "\"\\u00ad\\ufeff\\u200b\""},
      {quote("\ue000"), "\"\\ue000\""},
      {quote("\u0085"), "\"\\u0085\""},
      {quote("\U000E0001\U0010FFFF"), "\"\\U000e0001\\U0010ffff\""},
      // Printable beyond ASCII stays as is: marks, symbols, emoji, a real U+FFFD.
      {quote("e\u0301 \u20a9 \U0001F600 \ufffd"), "\"e\u0301 \u20a9 \U0001F600 \ufffd\""},
  });
}

// The escaping of quotes is the reverse of quote(): 39 needs a backslash and 34 does not.
// Surrogates and negative values become U+FFFD.
TEST(Quote, QOfIntegerIsARuneLiteral) {
  expectAll({
      {format("%q", 0xD55C), "'한'"},
      {format("%q", 39), "'\\''"},
      {format("%q", 34), "'\"'"},
      {format("%q", 10), "'\\n'"},
      {format("%q", 0xD800), "'\ufffd'"},
      {format("%q", -1), "'\ufffd'"},
  });
}

}  // namespace
}  // namespace tonvari
