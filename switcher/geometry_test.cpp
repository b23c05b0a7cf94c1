/*
 * Pins the switcher's geometry to exact integer results: scales, window sizes, control and status
 * rectangles, hit tests, positions and the final placement. Most tests run a table of inputs and
 * expected values through one loop and stream the input, so a failure names its row. Scales from
 * scaleForSize feed the window size checks, and the placement test joins size, clamped position
 * and z-order in one value.
 */
#include "switcher/geometry.h"

#include <gtest/gtest.h>

namespace tonvari::switcher {
namespace {

TEST(SwitcherGeometry, SizeNamesSelectTheirScaleAndEverythingElseIsSmall) {
  // The doubles are compared exactly, so the function must return these very values and not a
  // product that is merely close.
  EXPECT_EQ(scaleForSize("tiny"), 0.55);
  EXPECT_EQ(scaleForSize("small"), 0.78);
  EXPECT_EQ(scaleForSize("medium"), 0.9);
  EXPECT_EQ(scaleForSize("large"), 1.0);
  EXPECT_EQ(scaleForSize("Small"), 0.78);
  EXPECT_EQ(scaleForSize(""), 0.78);
  EXPECT_EQ(scaleForSize("huge"), 0.78);
}

TEST(SwitcherGeometry, WindowSizesOfEveryFamilyAndSize) {
  struct Row {
    const char* size;
    Size earset, integrated, premium, indigo;
  };
  // The earset and integrated heights agree in three rows but differ at "tiny", 114 against 113,
  // so the two families cannot share one column.
  const Row rows[] = {
      {"tiny", {341, 114}, {341, 113}, {341, 92}, {341, 71}},
      {"small", {483, 161}, {483, 161}, {483, 131}, {483, 101}},
      {"medium", {558, 186}, {558, 186}, {558, 152}, {558, 117}},
      {"large", {620, 207}, {620, 207}, {620, 169}, {620, 130}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.size);
    const double s = scaleForSize(r.size);
    // The earset flag outranks the theme: names that give three different sizes without it must
    // give a single size here.
    for (const char* theme : {"glass-dock", "premium-light", "launcher-indigo", "gaming-deck"}) {
      EXPECT_EQ(switcherDimensionsFor({theme, s, true, false}), r.earset) << theme;
    }
    for (const char* theme : {"glass-dock", "mecha-core", "gaming-deck", "launcher-gold"}) {
      EXPECT_EQ(switcherDimensionsFor({theme, s, false, false}), r.integrated) << theme;
    }
    EXPECT_EQ(switcherDimensionsFor({"premium-light", s, false, false}), r.premium);
    EXPECT_EQ(switcherDimensionsFor({"launcher-indigo", s, false, false}), r.indigo);
  }
}

TEST(SwitcherGeometry, ControlRectanglesScaleEachFieldSeparately) {
  struct Case {
    FaceLayout face;
    int id;
    Rect want;
  };
  // Each field is cut down on its own: the speaker at 0.55 has x 44 × 0.55 = 24.2, giving 24, and
  // height 98 × 0.55 = 53.9, giving 53.
  const Case cases[] = {
      // integrated edges: width and height are the scaled differences
      {{"glass-dock", 1.0, false, false}, kSpeakerControl, {44, 60, 240, 98}},
      {{"glass-dock", 0.55, false, false}, kSpeakerControl, {24, 33, 132, 53}},
      {{"mecha-core", 0.78, false, false}, kHeadsetControl, {262, 41, 188, 79}},
      {{"gaming-deck", 0.9, false, false}, kCloseControl, {489, 109, 31, 31}},
      {{"launcher-gold", 1.0, false, false}, kSettingsControl, {492, 19, 32, 23}},
      {{"launcher-gold", 0.55, false, false}, kLockControl, {249, 10, 17, 12}},
      // plain family
      {{"premium-light", 0.78, false, false}, kCloseControl, {415, 78, 28, 17}},
      {{"launcher-indigo", 0.55, false, false}, kSpeakerControl, {9, 11, 128, 45}},
      // earset layout: the square buttons scale their side once
      {{"gaming-deck", 0.55, true, false}, kSettingsControl, {309, 41, 17, 17}},
      {{"launcher-indigo", 0.78, true, false}, kCloseControl, {445, 20, 21, 21}},
      {{"premium-light", 0.9, true, false}, kCloseControl, {480, 23, 28, 26}},
      {{"mecha-core", 0.55, true, false}, kEarsetControl, {115, 37, 93, 50}},
      // no earset button outside the earset layout; unknown identifiers
      {{"glass-dock", 1.0, false, false}, kEarsetControl, {0, 0, 0, 0}},
      {{"premium-light", 1.0, false, false}, kEarsetControl, {0, 0, 0, 0}},
      {{"glass-dock", 1.0, false, false}, 403, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(switcherControlBoundsFor(c.face, c.id), c.want) << c.face.theme << " " << c.face.scale << " " << c.id;
  }
  EXPECT_EQ(sculptedBounds("gaming-deck", kHeadsetControl), (Edges{288, 54, 512, 146}));
  EXPECT_EQ(sculptedBounds("premium-light", kHeadsetControl), Edges{});
}

TEST(SwitcherGeometry, StatusBandSitsHigherOnTheGamingDeck) {
  EXPECT_EQ(statusBand("glass-dock", 1.0), (Edges{190, 174, 436, 193}));
  EXPECT_EQ(statusBand("gaming-deck", 1.0), (Edges{190, 165, 436, 184}));
  // All four edges are scaled, not top and height: 174 gives 95 and 193 gives 106, a band of 11
  // rows, where 19 × 0.55 alone would give 10.
  EXPECT_EQ(statusBand("mecha-core", 0.55), (Edges{104, 95, 239, 106}));
}

TEST(SwitcherGeometry, HitTestingHasInclusiveEdgesAndItsSkips) {
  const FaceLayout earset{"glass-dock", 1.0, true, false};
  // 401 (28, 69, 175, 92): its right edge is x = 203
  EXPECT_EQ(switcherControlAtFor(earset, 28, 69), kSpeakerControl);
  EXPECT_EQ(switcherControlAtFor(earset, 203, 161), kSpeakerControl);
  EXPECT_EQ(switcherControlAtFor(earset, 204, 100), 0);
  EXPECT_EQ(switcherControlAtFor(earset, 210, 100), kEarsetControl);
  EXPECT_EQ(switcherControlAtFor(earset, 380, 69), kEarsetControl);
  EXPECT_EQ(switcherControlAtFor(earset, 386, 69), kHeadsetControl);
  EXPECT_EQ(switcherControlAtFor(earset, 566, 40), kCloseControl);
  EXPECT_EQ(switcherControlAtFor(earset, 10, 10), 0);

  // Inclusive right and bottom edges, at a scaled size too: gaming-deck's
  // earset lock at "small" is (438, 33, 24, 24).
  const FaceLayout deck{"gaming-deck", 0.78, true, false};
  // 438 + 24 = 462 and 33 + 24 = 57, so this is the lock's last pixel at the bottom right.
  EXPECT_EQ(switcherControlAtFor(deck, 462, 57), kLockControl);
  EXPECT_EQ(switcherControlAtFor(deck, 463, 57), 0);
  EXPECT_EQ(switcherControlAtFor(deck, 462, 58), kSettingsControl);  // settings starts at ⌊75 × 0.78⌋
  // 407 is never hit outside the earset layout, not even at (0, 0)
  const FaceLayout plain{"glass-dock", 1.0, false, false};
  // The absent earset button has the rectangle (0, 0, 0, 0), which contains this point when edges
  // are inclusive, so an empty size alone would not keep it from being hit.
  EXPECT_EQ(switcherControlAtFor(plain, 0, 0), 0);
  // the close button is plain face while closing is disabled
  EXPECT_EQ(switcherControlAtFor(plain, 540, 30), kCloseControl);
  EXPECT_EQ(switcherControlAtFor({"glass-dock", 1.0, false, true}, 540, 30), 0);
}

TEST(SwitcherGeometry, NamedPositionsAndCustomClamping) {
  const platform::ScreenRect area{0, 0, 1920, 1040};
  const Size win{483, 161};
  struct Case {
    const char* position;
    int32_t cx, cy;
    Point want;
  };
  // Named corners keep a margin of 18, custom ones none. The centre is (1920 - 483) / 2 = 718.5,
  // cut to 718, and unknown or empty names land at the top centre.
  const Case cases[] = {
      {"top-left", 0, 0, {18, 18}},
      {"top-right", 0, 0, {1920 - 483 - 18, 18}},
      {"bottom-left", 0, 0, {18, 1040 - 161 - 18}},
      {"bottom-right", 0, 0, {1419, 861}},
      {"bottom-center", 0, 0, {718, 861}},
      {"top-center", 0, 0, {718, 18}},
      {"somewhere", 0, 0, {718, 18}},
      {"", 0, 0, {718, 18}},
      {"custom", 100, 200, {100, 200}},
      {"custom", -50, -7, {0, 0}},
      {"custom", 5000, 5000, {1920 - 483, 1040 - 161}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(switcherCoordinates(c.position, area, win, c.cx, c.cy), c.want) << c.position;
  }
  // An offset work area, an odd remainder (truncating halving) and a window
  // wider than the area: the upper bound is applied last.
  const platform::ScreenRect side{-1280, 100, 0, 900};
  // The free width is halved before the left edge is added: (1280 - 341) / 2 = 469 gives -811.
  // Halving the sum -1280 + 0 - 341 = -1621 instead would truncate to -810.
  EXPECT_EQ(switcherCoordinates("top-center", side, {341, 113}, 0, 0), (Point{-1280 + 469, 118}));
  // The upper bounds are 300 - 341 = -41 and 100 - 113 = -13. With the lower bound of 0 applied
  // last, the result would be (0, 0).
  EXPECT_EQ(switcherCoordinates("custom", {0, 0, 300, 100}, {341, 113}, 50, 50), (Point{-41, -13}));
}

TEST(SwitcherGeometry, WorkAreaFallsBackToFullHd) {
  EXPECT_EQ(workAreaOrDefault(Result<platform::ScreenRect>(Error("no"))).right, 1920);
  EXPECT_EQ(workAreaOrDefault(Result<platform::ScreenRect>(Error("no"))).bottom, 1080);
  platform::ScreenRect r = workAreaOrDefault(platform::ScreenRect{10, 20, 30, 40});
  EXPECT_EQ(r.left + r.top + r.right + r.bottom, 100);
}

TEST(SwitcherGeometry, PlacementChoosesCornerSizeAndZOrder) {
  Config c;
  c.SwitcherPosition = "custom";
  c.SwitcherX = 3000;
  c.SwitcherY = 40;
  c.SwitcherAlwaysTop = true;
  const FaceLayout face{"premium-light", 1.0, false, false};
  const platform::ScreenRect area{0, 0, 1920, 1040};
  // The wanted x of 3000 is clamped to 1920 - 620 = 1300, while y 40 already fits.
  EXPECT_EQ(switcherPlacementFor(face, c, area), (SwitcherPlacement{1300, 40, 620, 169, -1, 0x0010}));
  c.SwitcherAlwaysTop = false;
  c.SwitcherPosition = "bottom-left";
  // A named position ignores the custom coordinates still set in the config: y is 1040 - 169 - 18
  // = 853.
  EXPECT_EQ(switcherPlacementFor(face, c, area), (SwitcherPlacement{18, 853, 620, 169, -2, 0x0010}));
}

}  // namespace
}  // namespace tonvari::switcher
