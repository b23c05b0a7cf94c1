/*
 * Checks decoding and joining against the real embedded pictures: which errors come back, where
 * the join falls at several widths, and that each row of a composed base is headset pixels up to
 * the join and speaker pixels after it.
 */
#include "switcher/theme_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tonvari::switcher {
namespace {

TEST(ThemeDecode, DecodingErrors) {
  Result<ThemeRaster> missing = decodeThemeRaster("assets/themes/nothing-here.png");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().is(ErrorKind::notExist));
  // an integrated name with an unknown state is not redirected
  EXPECT_FALSE(decodeThemeRaster("assets/themes/glass-dock-earset.png").ok());
  // The signature is intact and only what follows is junk, so the failure has to come from reading
  // the contents, with the common prefix in its text.
  Result<ThemeRaster> junk = decodePngRaster("\x89PNG\r\n\x1a\nnot really");
  ASSERT_FALSE(junk.ok());
  EXPECT_TRUE(junk.error().text().starts_with("png decode: ")) << junk.error().text();
}

TEST(ThemeDecode, IntegratedBaseJoinsHeadsetLeftAndSpeakerRightBetweenTheButtons) {
  // gaming-deck's headset button starts left of the middle: the join moves to its edge.
  for (auto [theme, join] : {std::pair<std::string, int32_t>{"glass-dock", 310},
                             {"mecha-core", 310},
                             {"gaming-deck", 288},
                             {"launcher-gold", 310}}) {
    SCOPED_TRACE(theme);
    EXPECT_EQ(sculptedJoinColumn(theme, 620), join);
    Result<ThemeRaster> base = decodeThemeRaster("assets/themes/" + theme + "-base.png");
    // The headset is read by its file path and the speaker by its theme path, so both routes
    // through decodeThemeRaster are compared with the base.
    Result<ThemeRaster> headset = decodeThemeRaster("assets/themes/integrated-" + theme + "-headset.png");
    Result<ThemeRaster> speaker = decodeThemeRaster("assets/themes/" + theme + "-speaker.png");
    ASSERT_TRUE(base.ok() && headset.ok() && speaker.ok());
    const size_t stride = static_cast<size_t>(base->Width) * 4, from = static_cast<size_t>(join) * 4;
    // Gathered over all rows: if the two pictures were alike on a side, the equalities below would
    // hold wherever the join was, and prove nothing.
    bool leftDiffers = false, rightDiffers = false;
    for (int32_t y = 0; y < base->Height; ++y) {
      const size_t row = static_cast<size_t>(y) * stride;
      EXPECT_TRUE(
          std::equal(base->Pixels.begin() + row, base->Pixels.begin() + row + from, headset->Pixels.begin() + row));
      EXPECT_TRUE(std::equal(base->Pixels.begin() + row + from, base->Pixels.begin() + row + stride,
                             speaker->Pixels.begin() + row + from));
      leftDiffers |= !std::equal(base->Pixels.begin() + row, base->Pixels.begin() + row + from,
                                 speaker->Pixels.begin() + row);
      rightDiffers |= !std::equal(base->Pixels.begin() + row + from, base->Pixels.begin() + row + stride,
                                  headset->Pixels.begin() + row + from);
    }
    EXPECT_TRUE(leftDiffers && rightDiffers);
  }
}

TEST(ThemeDecode, JoinColumnFollowsThePictureWidthAndStaysInside) {
  EXPECT_EQ(sculptedJoinColumn("glass-dock", 341), 170);   // the middle, between 156 and 187
  EXPECT_EQ(sculptedJoinColumn("gaming-deck", 341), 158);  // ⌊288 × 0.55⌋, left of the middle 170
  // Zero width scales every edge to 0, and the middle is 0 too, so the join is 0.
  EXPECT_EQ(sculptedJoinColumn("gaming-deck", 0), 0);
}

}  // namespace
}  // namespace tonvari::switcher
