/*
 * Checks the settings window's paint plan without opening a window: inputs() builds a PaintInputs,
 * settingsPaintPlan turns it into a list of PaintOp values, and findText and count pick out the
 * operations a test cares about. The tests share no state, so their order does not matter. Some
 * call the helpers behind the painting directly: thumbnail paths and compositing, button looks,
 * control colours and the shapes of the volume track. Expected positions and texts are exact, so a
 * deliberate change of layout or wording has to be made here too.
 */
#include "settings_window/frame/paint_plan.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "settings_window/frame/control_ids.h"

namespace tonvari::settings_window {
namespace {

using K = PaintOp::Kind;

// Returns the first operation whose text matches exactly, as a pointer into ops. Tests that read
// through the pointer keep the plan in a named vector for that reason; a temporary plan will do
// only where the result is merely compared with nullptr.
const PaintOp* findText(const std::vector<PaintOp>& ops, std::string_view text) {
  for (const PaintOp& op : ops) {
    if (op.kind == K::text && op.text == text) return &op;
  }
  return nullptr;
}

// std::count_if returns a signed number; the cast lets the tests compare with 4u or 2u without
// mixing signs.
size_t count(const std::vector<PaintOp>& ops, K kind) {
  return static_cast<size_t>(
      std::count_if(ops.begin(), ops.end(), [kind](const PaintOp& op) { return op.kind == kind; }));
}

PaintInputs inputs(int page, double scale) {
  PaintInputs in;
  in.page = page;
  in.scale = scale;
  // The client grows with the scale, 940 by 660 at 1.0 and 1410 by 990 at 1.5, because the plan's
  // first operation is checked in pixels.
  in.client = PixelRect{0, 0, static_cast<int32_t>(940 * scale), static_cast<int32_t>(660 * scale)};
  in.contextText = "저장 기준값 · 저장 범위: 이 PC · 설정 폴더";
  return in;
}

TEST(SettingsPaint, HeaderAtBothScales) {
  for (double scale : {1.0, 1.5}) {
    const std::vector<PaintOp> ops = settingsPaintPlan(inputs(0, scale));
    // The fixed indexes below would read past the end of a short plan, so the check must stop the
    // test: ASSERT does, EXPECT would carry on.
    ASSERT_GE(ops.size(), 6u);
    // The client in pixels, then the logical header.
    EXPECT_EQ(ops[0].kind, K::fillClient);
    EXPECT_EQ(ops[0].right, static_cast<int32_t>(940 * scale));
    EXPECT_EQ(ops[0].colour, colour::kPage);
    EXPECT_EQ(ops[1].kind, K::fill);
    // The arrays compare four edges at once; the outer parentheses keep the macro from splitting
    // its arguments at the commas inside the braces.
    EXPECT_EQ((std::array{ops[1].left, ops[1].top, ops[1].right, ops[1].bottom}), (std::array{0, 0, 940, 60}));
    EXPECT_EQ(ops[1].colour, colour::kNavy);
    EXPECT_EQ(ops[2].kind, K::icon);
    // Version and build are spelled out here and in the window title below, so both strings must
    // change when the version does.
    const PaintOp* title = findText(ops, "오디오 설정 v1.2.7 · 빌드 14");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->font, PaintFont::title);
    EXPECT_EQ(title->colour, colour::kWhite);
    EXPECT_EQ((std::array{title->left, title->top, title->right, title->bottom}), (std::array{60, 9, 570, 34}));
    ASSERT_NE(findText(ops, "저장 기준값 · 저장 범위: 이 PC · 설정 폴더"), nullptr);
    ASSERT_NE(findText(ops, "독립 실행 · 이 PC에 저장"), nullptr);
  }
  // The plan is logical: the same at 96 and 144 DPI apart from the client fill.
  std::vector<PaintOp> a = settingsPaintPlan(inputs(2, 1.0)), b = settingsPaintPlan(inputs(2, 1.5));
  a.erase(a.begin());
  b.erase(b.begin());
  EXPECT_EQ(a, b);
  EXPECT_EQ(settingsWindowTitle(), "Tonvari 설정 v1.2.7 · 빌드 14");
}

TEST(SettingsPaint, EngineLine) {
  PaintInputs in = inputs(2, 1.0);
  in.engineAvailable = true;
  EXPECT_NE(findText(settingsPaintPlan(in), "매장 관리 프로그램 있음 · 서버 연결 미확인"), nullptr);
  EXPECT_NE(findText(settingsPaintPlan(in), "매장 관리 프로그램 있음 · 서버 저장 시 연결 확인"), nullptr);
  in.storeVerified = true;
  EXPECT_NE(findText(settingsPaintPlan(in), "매장 서버 연결 확인 · 이 PC에 저장 가능"), nullptr);
  // storeVerified is still true here, so this also shows that a missing engine wins over a
  // verified store.
  in.engineAvailable = false;
  EXPECT_NE(findText(settingsPaintPlan(in), "독립 실행 · 이 PC에 저장"), nullptr);
}

TEST(SettingsPaint, Pages) {
  const std::vector<PaintOp> devices = settingsPaintPlan(inputs(0, 1.0));
  EXPECT_EQ(count(devices, K::card), 4u);
  const PaintOp* third = findText(devices, "03");
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->left, 44 + 592);
  EXPECT_EQ(third->colour, colour::kAccent);
  EXPECT_NE(findText(devices, "USB 스피커"), nullptr);
  EXPECT_EQ(std::count_if(devices.begin(), devices.end(), [](const PaintOp& o) { return o.text == "입력 볼륨"; }), 3);

  PaintInputs in = inputs(1, 1.5);
  auto pic = std::make_shared<SettingsRaster>();
  pic->width = 620;
  pic->height = 169;
  pic->bgra.assign(620 * 169 * 4, 255);
  in.thumbnail = pic;
  const std::vector<PaintOp> switcher = settingsPaintPlan(in);
  EXPECT_EQ(count(switcher, K::card), 2u);
  const PaintOp* row = findText(switcher, "스피커 버튼 장치");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ((std::array{row->left, row->top, row->right, row->bottom}), (std::array{50, 360, 160, 384}));
  auto picture = std::find_if(switcher.begin(), switcher.end(), [](const PaintOp& o) { return o.kind == K::picture; });
  // The height limits the fit: the full width of 500 would need 500 × 169 / 620 = 136 rows where
  // only 74 exist, and 620 × 74 / 169 = 271.5 is cut to 271.
  ASSERT_NE(picture, switcher.end());
  // 500 × 74 holds a 620 × 169 face as 271 × 74, centred.
  EXPECT_EQ((std::array{picture->left, picture->top, picture->right, picture->bottom}),
            (std::array{184, 205, 455, 279}));
  in.thumbnail.reset();
  EXPECT_EQ(count(settingsPaintPlan(in), K::picture), 0u);

  const std::vector<PaintOp> save = settingsPaintPlan(inputs(2, 1.0));
  EXPECT_EQ(count(save, K::card), 2u);
  EXPECT_NE(findText(save, "같이 적용할 자리"), nullptr);
}

TEST(SettingsPaint, ThumbnailPathsAndCompositing) {
  EXPECT_EQ(thumbnailPath(3, false), "assets/themes/gaming-deck-base.png");
  EXPECT_EQ(thumbnailPath(3, true), "assets/themes/earset3-gaming-deck-base.png");
  // A row below zero or past the end of the list gets a fallback picture, so the controller can
  // pass the combo's row on unchecked.
  EXPECT_EQ(thumbnailPath(-1, false), "assets/themes/glass-dock-base.png");
  EXPECT_EQ(thumbnailPath(17, false), "assets/themes/glass-dock-base.png");

  SettingsRaster p;
  p.width = 3;
  p.height = 1;
  // Transparent black, opaque red, half-transparent blue (B, G, R, A).
  p.bgra = {0, 0, 0, 0, 0, 0, 255, 255, 255, 0, 0, 128};
  const SettingsRaster out = compositeOver(p, Colour{244, 247, 251});
  // Each channel is mixed by alpha and rounded. For the third pixel blue is (255 × 128 + 251 ×
  // 127) / 255 = 253, green 247 × 127 / 255 = 123 and red 244 × 127 / 255 = 121.5, rounded to 122.
  // The result is opaque throughout.
  EXPECT_EQ(out.bgra, (std::vector<uint8_t>{251, 247, 244, 255, 0, 0, 255, 255, 253, 123, 122, 255}));
  SettingsRaster broken;
  broken.width = 5;
  broken.height = 5;
  // A 5 × 5 picture needs 100 bytes and this one has none; the answer to such a mismatch is an
  // empty raster.
  EXPECT_TRUE(compositeOver(broken, colour::kCard).bgra.empty());
}

TEST(SettingsPaint, OwnerButtons) {
  struct Case {
    int id, page;
    bool pressed, disabled;
    ButtonLook look;
  } cases[] = {
      {205, 2, false, false, {colour::kAccent, colour::kAccent, colour::kWhite, false, false}},
      {321, 1, false, false, {colour::kSlate, colour::kNavy, colour::kPageButtonText, false, false}},
      {322, 1, false, false, {colour::kAccent, colour::kAccent, colour::kWhite, true, false}},
      {204, 0, false, false, {colour::kSecondaryBorder, colour::kCard, colour::kBody, false, false}},
      {319, 2, true, false, {colour::kPressed, colour::kPressed, colour::kWhite, false, false}},
      {201, 0, false, true, {colour::kDisabledBorder, colour::kDisabledFill, colour::kDisabledText, false, false}},
      {322, 1, true, true, {colour::kDisabledBorder, colour::kDisabledFill, colour::kDisabledText, true, false}},
  };
  // The last case is both pressed and disabled and expects the disabled colours, so disabled wins.
  for (const Case& c : cases) EXPECT_EQ(ownerButtonLook(c.id, c.page, c.pressed, c.disabled, false), c.look) << c.id;
  EXPECT_TRUE(ownerButtonLook(205, 0, false, false, true).focusRect);
}

TEST(SettingsPaint, ControlColoursFollowWhatLiesBeneath) {
  // Inside a card: white. On the grey page (the guard label under the cards
  // of page 1, the volume check boxes' row of page 0's lower card is a card):
  // the page's colour. Edits are opaque white.
  const ControlEntry* earset = findControl(320);
  const ControlEntry* guard = findControl(328);
  const ControlEntry* status = findControl(ids::kStatusLog);
  const ControlEntry* apply = findControl(6300);
  EXPECT_EQ(controlColours(*earset, earset->box, 1).brush, colour::kCard);
  EXPECT_EQ(controlColours(*guard, guard->box, 1).brush, colour::kPage);
  EXPECT_FALSE(controlColours(*guard, guard->box, 1).opaque);
  EXPECT_EQ(controlColours(*apply, apply->box, 0).brush, colour::kCard);
  const ControlColours log = controlColours(*status, status->box, 0);
  EXPECT_TRUE(log.opaque);
  EXPECT_EQ(log.background, colour::kCard);
  EXPECT_EQ(log.text, colour::kBody);
}

TEST(VolumeTrack, TheFilledPartEndsAtTheThumbsCentreAndDisabledIsGrey) {
  // A 183×26 trackbar with its thumb at 60..71: centre 65, mid-line 13.
  const std::vector<RoundShape> on = volumeTrackShapes(183, 26, 60, 71, true);
  ASSERT_EQ(on.size(), 4u);
  EXPECT_EQ(on[0], (RoundShape{8, 10, 175, 16, kTrackRail, kTrackRail, 6}));
  EXPECT_EQ(on[1], (RoundShape{8, 10, 65, 16, colour::kAccent, colour::kAccent, 6}));
  EXPECT_EQ(on[2], (RoundShape{57, 5, 74, 22, colour::kWhite, colour::kAccent, 17}));
  EXPECT_EQ(on[3], (RoundShape{62, 10, 69, 17, colour::kAccent, colour::kAccent, 7}));
  // The mid-line is 27 / 2 = 13 again. With the thumb at 0..11 the centre is 5, left of the rail's
  // start at 8, so the filled part comes out with its right edge below its left one; it is not
  // clamped.
  const std::vector<RoundShape> off = volumeTrackShapes(183, 27, 0, 11, false);
  EXPECT_EQ(off[1], (RoundShape{8, 10, 5, 16, kTrackDisabled, kTrackDisabled, 6}));  // an odd height rounds down
  EXPECT_EQ(off[2].border, kTrackDisabled);
  EXPECT_EQ(off[0].fill, kTrackRail);
}

// The search's progress bar shows over page 0 while a search runs; no text the
// page paints lies under it (the hint beside the test buttons once did).
TEST(SettingsPaintPlan, TheSearchProgressBarCoversNoTextOfPage0) {
  const ControlEntry* bar = findControl(ids::kScanProgress);
  ASSERT_NE(bar, nullptr);
  PaintInputs in;
  in.page = 0;
  in.client = {0, 0, 980, 700};
  for (const PaintOp& op : settingsPaintPlan(in)) {
    if (op.kind != K::text) continue;
    // Boxes that only touch count as apart. The control table and the plan's texts both use
    // logical units, so they compare without scaling.
    const bool apart = bar->box.x >= op.right || bar->box.x + bar->box.w <= op.left || bar->box.y >= op.bottom ||
                       bar->box.y + bar->box.h <= op.top;
    EXPECT_TRUE(apart) << "the progress bar covers \"" << op.text << "\"";
  }
}

}  // namespace
}  // namespace tonvari::settings_window
