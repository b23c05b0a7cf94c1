/*
 * Checks the table of settings controls through its public lookups: which ids each page shows,
 * that no id repeats, the creation order, and the exact class, style, caption and box of sample
 * entries. Page contents are compared as sorted lists, so order within a page is free there, while
 * the creation-order test looks up positions in the full table. Option rows are checked last, by
 * key.
 */
#include "settings_window/frame/control_ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace tonvari::settings_window {
namespace {

// Works on its own copy and keeps duplicates, so an id listed twice on a page still makes the
// comparison fail.
std::vector<int> sorted(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Gives 30 ids, five for each k: k = 0 yields 6200, 6210, 6220, 6230 and 6240, and k = 5 ends with
// 6245. With the 15 ids named in the page test they make the 45 of page 0.
std::vector<int> volumeIds() {
  std::vector<int> out;
  for (int k = 0; k < 6; ++k) {
    for (int base : {6200, 6210, 6220, 6230, 6240}) out.push_back(base + k);
  }
  return out;
}

TEST(SettingsControls, PagesShowExactlyTheirControls) {
  std::vector<int> page0 = {110, 111, 120, 121, 130, 131, 201, 202, 203, 204, 6300, 6301, 6310, 6311, 6320};
  for (int id : volumeIds()) page0.push_back(id);
  EXPECT_EQ(sorted(settingsTabControls(0, true)), sorted(page0));
  EXPECT_EQ(sorted(settingsTabControls(1, true)),
            sorted({301, 302, 303, 304, 306, 307, 310, 311, 312, 313, 315, 320, 309, 327, 328}));
  EXPECT_EQ(sorted(settingsTabControls(2, true)), sorted({314, 316, 317, 318, 319, 207, 206, 205}));
  // Without the store engine its two buttons are on no page; a page outside
  // 0..2 is page 0.
  EXPECT_EQ(sorted(settingsTabControls(2, false)), sorted({314, 316, 317, 318, 319, 205}));
  // Compared unsorted, so the fallback has to return page 0 in the same order too.
  EXPECT_EQ(settingsTabControls(7, true), settingsTabControls(0, true));
  EXPECT_EQ(settingsTabControls(-1, true), settingsTabControls(0, true));
}

TEST(SettingsControls, EveryIdOnceAndTheStoreButtonsOnlyWithTheEngine) {
  const std::vector<ControlEntry> all = settingsControls(true);
  std::set<int> seen;
  // insert reports false in second when the id is already in the set, and the message then prints
  // the repeated id.
  for (const ControlEntry& s : all) EXPECT_TRUE(seen.insert(s.id).second) << s.id;
  // 3 page buttons, 45 on page 0, 15 on page 1, 8 on page 2 and the three
  // kept by role.
  EXPECT_EQ(all.size(), 3u + 45u + 15u + 8u + 3u);
  const std::vector<ControlEntry> standalone = settingsControls(false);
  // The sum above is 74, so 72 entries remain without the engine.
  EXPECT_EQ(standalone.size(), all.size() - 2);
  for (const ControlEntry& s : standalone) EXPECT_TRUE(s.id != 206 && s.id != 207);
}

TEST(SettingsControls, CreationOrderIsTheTabOrder) {
  // The page buttons first, the store buttons before the seat save and the
  // progress bar last; the start-mode radios follow one another, the first
  // opening the group.
  const std::vector<ControlEntry> all = settingsControls(true);
  // An id that is not in the table gives all.size(), one past the last valid position.
  auto pos = [&](int id) {
    return std::find_if(all.begin(), all.end(), [id](const ControlEntry& s) { return s.id == id; }) - all.begin();
  };
  EXPECT_EQ(pos(321), 0);
  EXPECT_EQ(pos(323), 2);
  EXPECT_LT(pos(207), pos(206));
  EXPECT_LT(pos(206), pos(205));
  // The size is made signed before the subtraction, to match the signed distance that pos returns.
  EXPECT_EQ(pos(ids::kScanProgress), static_cast<long>(all.size()) - 1);
  EXPECT_EQ(pos(303), pos(302) + 1);
  EXPECT_EQ(pos(304), pos(302) + 2);
  // In a Windows dialog a group runs from one control with the group style to the next that has
  // it, so the flag on 303 would cut it off from 302.
  EXPECT_NE(findControl(302)->style & style::kGroup, 0u);
  EXPECT_EQ(findControl(303)->style & style::kGroup, 0u);
}

TEST(SettingsControls, CaptionsStylesAndBoxes) {
  struct Row {
    int id;
    ControlClass cls;
    uint32_t style;
    std::string_view caption;
    Box box;
  } rows[] = {
      {321, ControlClass::button, 0x1000B, "01  장치 · 볼륨", {24, 68, 180, 38}},
      {130, ControlClass::comboBox, 0x210003, "", {636, 196, 258, 160}},
      {203, ControlClass::button, 0x1000B, "이 모드 적용", {636, 490, 258, 28}},
      {6203, ControlClass::trackbar, 0x10010, "", {336, 402, 183, 26}},
      {6213, ControlClass::edit, 0x812002, "50", {527, 402, 44, 26}},
      {6245, ControlClass::staticText, 0, "현재: 장치 검색 후 확인", {636, 460, 258, 18}},
      {302, ControlClass::button, 0x30009, "일반 스피커", {170, 394, 110, 25}},
      {327, ControlClass::edit, 0x812000, "", {170, 442, 60, 28}},
      {317, ControlClass::edit, 0x810080, "", {420, 202, 300, 28}},
      {ids::kStatusLog, ControlClass::edit, 0x210844, "", {35, 615, 515, 36}},
      {ids::kScanProgress, ControlClass::progress, 0x8, "", {640, 547, 260, 12}},
  };
  for (const Row& r : rows) {
    const ControlEntry* s = findControl(r.id);
    // ASSERT ends the test here, because the lines below dereference the pointer.
    ASSERT_NE(s, nullptr) << r.id;
    EXPECT_EQ(s->cls, r.cls) << r.id;
    EXPECT_EQ(s->style, r.style) << r.id;
    EXPECT_EQ(s->caption, r.caption) << r.id;
    EXPECT_EQ(s->box, r.box) << r.id;
  }
  EXPECT_EQ(findControl(999), nullptr);
}

TEST(SettingsControls, OptionRows) {
  // The expected rows of custom, large and launcher-gold differ from the third argument, so those
  // results must come from the key.
  EXPECT_EQ(optionRow(positionOptions(), "custom", 1), 6);
  EXPECT_EQ(optionRow(positionOptions(), "middle", 1), 1);
  EXPECT_EQ(optionRow(sizeOptions(), "large", 1), 3);
  EXPECT_EQ(optionRow(themeOptions(), "launcher-gold", 0), 5);
  EXPECT_EQ(themeOptions()[3].label, "택티컬 게이밍 덱");
  EXPECT_EQ(scopeLabels().size(), 4u);
}

}  // namespace
}  // namespace tonvari::settings_window
