#include "settings_window/frame/tab_order.h"

#include <gtest/gtest.h>

namespace tonvari::settings_window {
namespace {

TEST(TabOrder, RowsTopToBottomEachLeftToRight) {
  struct Case {
    const char* what;
    std::vector<TabStop> stops;
    std::vector<int> order;
  } cases[] = {
      {"made in any order", {{3, {400, 68, 180, 38}}, {1, {24, 68, 180, 38}}, {2, {212, 68, 180, 38}}}, {1, 2, 3}},
      // A button a little higher than the field beside it is in its row; a
      // combo's tall box (its dropped list) does not pull the next row in.
      {"one row of mixed heights",
       {{318, {735, 198, 180, 34}},
        {317, {420, 202, 300, 28}},
        {316, {180, 202, 220, 160}},
        {319, {735, 244, 180, 34}}},
       {316, 317, 318, 319}},
      {"below the middle is the next row", {{1, {500, 100, 50, 28}}, {2, {10, 114, 50, 28}}}, {1, 2}},
      {"above the middle is the same row", {{1, {500, 100, 50, 28}}, {2, {10, 113, 50, 28}}}, {2, 1}},
      {"same place: by id", {{9, {10, 10, 5, 5}}, {4, {10, 10, 5, 5}}}, {4, 9}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(readingOrder(c.stops), c.order) << c.what;
}

TEST(TabOrder, NextWrapsBothWaysAndStartsOutsideTheOrder) {
  const std::vector<int> order = {321, 322, 323, 314, 1001, 205};
  EXPECT_EQ(nextTabStop(order, 1001, false), 205);
  EXPECT_EQ(nextTabStop(order, 205, false), 321);
  EXPECT_EQ(nextTabStop(order, 321, true), 205);
  EXPECT_EQ(nextTabStop(order, 1001, true), 314);
  EXPECT_EQ(nextTabStop(order, 0, false), 321);
  EXPECT_EQ(nextTabStop(order, 777, true), 205);
  EXPECT_EQ(nextTabStop({}, 321, false), 0);
}

}  // namespace
}  // namespace tonvari::settings_window
