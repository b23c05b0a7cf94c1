/*
 * Checks the text helpers on small literal inputs, with the empty and extreme cases among them.
 */
#include "support/strings.h"

#include <gtest/gtest.h>

#include <climits>

namespace tonvari {
namespace {

TEST(Strings, JoinPutsTheSeparatorBetweenItemsOnly) {
  EXPECT_EQ(join({}, ", "), "");
  EXPECT_EQ(join({"a"}, ", "), "a");
  EXPECT_EQ(join({"a", "", "b"}, ", "), "a, , b");  // empty items keep their place
  // Both lengths are explicit because a plain literal would end at the NUL.
  EXPECT_EQ(join({"x", "y"}, std::string_view("\0", 1)), std::string("x\0y", 3));
}

TEST(Strings, ReplacementsAndSpaces) {
  // × takes two bytes in UTF-8, so the result is shorter than the input.
  EXPECT_EQ(replaceAll("1920 × 1080", "×", "x"), "1920 x 1080");
  EXPECT_EQ(replaceAll("aaa", "aa", "b"), "ba");  // left to right, no overlaps
  EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(withoutSpaces(" 1920 x\t1080 "), "1920x\t1080");  // only U+0020 goes
}

TEST(Strings, DecimalNumbersAsGoReadsThem) {
  // The values at both ends of the 64-bit range must be read exactly, and one past the upper end
  // must give nullopt, not wrap round.
  const struct {
    const char* text;
    std::optional<int64_t> want;
  } cases[] = {
      {"0", 0},
      {"012", 12},
      {"+7", 7},
      {"-7", -7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"1 ", std::nullopt},
      {"1e3", std::nullopt},
      {"١٢", std::nullopt},  // digits of other scripts are not ASCII
  };
  for (const auto& c : cases) EXPECT_EQ(parseDecimal(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace tonvari
