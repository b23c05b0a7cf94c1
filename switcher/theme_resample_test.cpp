/*
 * Pins the resampler's results from the outside, on pictures small enough to work out by hand.
 * Fixed cases check both implementations first, and a comparison on random pixels then extends
 * that trust to the fast one at more sizes. The remaining tests cover the bitmap header, the way
 * back to straight alpha, and when the memo resamples.
 */
#include "switcher/theme_resample.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <utility>

#include "switcher/theme_test_rasters.h"

namespace tonvari::switcher {
namespace {

using testing::Px;
using testing::pixelsOf;
using testing::rasterOf;

TEST(ThemeResample, HeaderFollowsTheSize) {
  ThemeRaster r = resizeIntegratedRaster(rasterOf(2, 2, {}), 5, 3);
  EXPECT_EQ(r.Width, 5);
  EXPECT_EQ(r.Height, 3);
  EXPECT_EQ(r.Pixels.size(), 60u);
  EXPECT_EQ(r.Info.Header.Size, 40u);
  EXPECT_EQ(r.Info.Header.Width, 5);
  // Negative height is the bitmap header's way of saying that the top row comes first.
  EXPECT_EQ(r.Info.Header.Height, -3);
  EXPECT_EQ(r.Info.Header.Planes, 1);
  EXPECT_EQ(r.Info.Header.BitCount, 32);
  EXPECT_EQ(r.Info.Header.Compression, 0u);
  EXPECT_EQ(r.Info.Header.SizeImage, 60u);
  EXPECT_EQ(r.Info.Header.ClrUsed + r.Info.Header.ClrImportant, 0u);
}

TEST(ThemeResample, ResamplerOnHandComputedCases) {
  struct Case {
    const char* name;
    ThemeRaster src;
    int32_t w, h;
    std::vector<Px> want;
  };
  // In "fraction" the first pixel is (255 + 0.5 · 0) / 1.5 = 170 and the second (0.5 · 0 + 90) /
  // 1.5 = 60.
  const Case cases[] = {
      // 2 × 2 into one pixel: B = 255 / 4, G = 255 / 4, R = 51 / 4, A = 561 / 4
      {"shrink",
       rasterOf(2, 2, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 0, 0}, {0, 0, 255, 51}}),
       1,
       1,
       {{64, 64, 13, 140}}},
      // halves round away from zero: 255 / 2 = 127.5
      {"half", rasterOf(2, 1, {{255, 255, 255, 255}, {255, 255, 255, 0}}), 1, 1, {{128, 128, 128, 128}}},
      // 3 → 2: each target pixel covers one and a half source pixels
      {"fraction",
       rasterOf(3, 1, {{255, 255, 255, 255}, {255, 255, 255, 0}, {255, 255, 255, 90}}),
       2,
       1,
       {{170, 170, 170, 170}, {60, 60, 60, 60}}},
      // enlarging spreads the premultiplied pixel: 100 × 128 / 255 = 50.2
      {"enlarge",
       rasterOf(1, 1, {{100, 50, 200, 128}}),
       2,
       2,
       {{50, 25, 100, 128}, {50, 25, 100, 128}, {50, 25, 100, 128}, {50, 25, 100, 128}}},
      // same size premultiplies
      {"same", rasterOf(2, 1, {{10, 20, 30, 255}, {200, 100, 50, 128}}), 2, 1, {{10, 20, 30, 255}, {100, 50, 25, 128}}},
      // transparent colour counts for nothing
      {"transparent",
       rasterOf(2, 2, {{9, 99, 255, 0}, {255, 255, 255, 0}, {1, 2, 3, 0}, {200, 0, 7, 0}}),
       1,
       1,
       {{0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pixelsOf(resampleTheme(c.src, c.w, c.h)), c.want) << c.name;
    // The reference must meet the same hand-computed values, since the next test relies on it
    // alone.
    EXPECT_EQ(pixelsOf(resampleThemeReference(c.src, c.w, c.h)), c.want) << c.name;
  }
}

TEST(ThemeResample, FastResamplerMatchesTheReferenceByteForByte) {
  // The fixed seed gives the same picture on every run, so a mismatch can be reproduced.
  std::mt19937 rng(7);
  ThemeRaster src = makeThemeRaster(37, 13);
  for (size_t i = 0; i < src.Pixels.size(); ++i) src.Pixels[i] = static_cast<uint8_t>(rng());
  // Byte 3 is the first pixel's alpha and 40 bytes are ten pixels, so every tenth pixel becomes
  // transparent while keeping its random colour.
  for (size_t i = 3; i < src.Pixels.size(); i += 40) src.Pixels[i] = 0;  // some transparent pixels
  const std::pair<int32_t, int32_t> sizes[] = {{10, 4}, {11, 3}, {37, 13}, {53, 29}, {1, 1}, {36, 12}};
  for (auto [w, h] : sizes) EXPECT_EQ(resampleTheme(src, w, h), resampleThemeReference(src, w, h)) << w << "x" << h;
}

TEST(ThemeResample, UnpremultiplyingRoundsAndClamps) {
  std::vector<uint8_t> px = {100, 50, 25, 128, 9, 9, 9, 0, 200, 0, 1, 100, 255, 255, 255, 255};
  unpremultiplyPixels(px);
  // 100 at alpha 128 gives ⌊(25500 + 64) / 128⌋ = 199; 200 at alpha 100 would give 510 and is
  // clamped to 255.
  EXPECT_EQ(pixelsOf(px), (std::vector<Px>{{199, 100, 50, 128}, {0, 0, 0, 0}, {255, 0, 3, 100}, {255, 255, 255, 255}}));
  // resizing keeps straight alpha: a same-size resize is a round trip up to rounding
  ThemeRaster r = resizeIntegratedRaster(rasterOf(1, 1, {{200, 100, 50, 128}}), 1, 1);
  // 200 premultiplies to 100, which comes back as 199.
  EXPECT_EQ(pixelsOf(r.Pixels), (std::vector<Px>{{199, 100, 50, 128}}));
}

TEST(ThemeResample, MemoReturnsTheSameArrayUntilRasterOrSizeChange) {
  ThemeMemo memo;
  auto a = std::make_shared<const ThemeRaster>(rasterOf(2, 1, {{10, 20, 30, 255}, {1, 2, 3, 4}}));
  auto b = std::make_shared<const ThemeRaster>(*a);  // equal contents, another object
  const std::vector<uint8_t>* first = &smoothThemePixels(memo, a, 2, 1);
  EXPECT_EQ(&smoothThemePixels(memo, a, 2, 1), first);
  // The count proves the reuse; an equal address alone could also follow from refilling the memo's
  // own array.
  EXPECT_EQ(memo.computations, 1);
  EXPECT_EQ(smoothThemePixels(memo, a, 1, 1).size(), 4u);
  EXPECT_EQ(memo.computations, 2);
  smoothThemePixels(memo, b, 1, 1);
  // The memo goes by the raster object, not its contents, so an equal copy is resampled.
  EXPECT_EQ(memo.computations, 3);
  memo.clear();
  // bytes() reports capacity, so clear() has to release the storage; emptying the vector would not
  // be enough.
  EXPECT_EQ(memo.bytes(), 0);
  smoothThemePixels(memo, b, 1, 1);
  // Clearing forgets the raster but leaves the count running, from 3 to 4.
  EXPECT_EQ(memo.computations, 4);
}

}  // namespace
}  // namespace tonvari::switcher
