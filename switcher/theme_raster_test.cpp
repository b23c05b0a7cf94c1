#include "switcher/theme_raster.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "config/config.h"
#include "core/diagnostic_log.h"
#include "support/format.h"
#include "switcher/geometry.h"

namespace tonvari::switcher {
namespace {

using Px = std::array<uint8_t, 4>;  // blue, green, red, alpha

// Pixel i goes to byte 4 · i, rows top to bottom: in a 2 × 2 raster pixel 2 is the left one of the
// second row, at byte 8. Pixels not listed stay zero, so an empty list gives a fully transparent
// raster. The list must not hold more than w · h pixels, since the copy does not check the end of
// the buffer.
ThemeRaster rasterOf(int32_t w, int32_t h, const std::vector<Px>& px) {
  ThemeRaster r = makeThemeRaster(w, h);
  for (size_t i = 0; i < px.size(); ++i) std::copy(px[i].begin(), px[i].end(), r.Pixels.begin() + 4 * i);
  return r;
}
// Groups the bytes by pixel so that expectations can be written as whole pixels; a tail shorter
// than 4 bytes would be dropped by the division.
std::vector<Px> pixelsOf(const std::vector<uint8_t>& bytes) {
  std::vector<Px> out(bytes.size() / 4);
  for (size_t i = 0; i < out.size(); ++i) std::copy_n(bytes.begin() + 4 * i, 4, out[i].begin());
  return out;
}

// Points the diagnostic log at a fresh file for one test.
class ScopedLog {
 public:
  // The random number in the name keeps test processes that run at the same time from sharing a
  // log file.
  ScopedLog() {
    std::random_device rd;
    path_ = (std::filesystem::temp_directory_path() / ("tonvari-theme-" + std::to_string(rd()) + ".log")).string();
    core::setDiagnosticLogPathForTesting(path_);
  }
  // The log is pointed elsewhere before its file is removed. The error_code form of remove does
  // not report failure by throwing, which matters in a destructor, and a test that logged nothing
  // may leave no file to remove.
  ~ScopedLog() {
    core::setDiagnosticLogPathForTesting("");
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  // The log's lines without what varies between runs: everything up to and including the run field
  // is cut, so "... run=7 theme.surface loaded" becomes "theme.surface loaded". Without a run
  // field the line is kept whole, and also when nothing follows the field, because npos + 1 wraps
  // to 0. The file is read as binary, so a carriage return at the end is taken off here.
  std::vector<std::string> lines() const {
    std::ifstream in(path_, std::ios::binary);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      size_t at = line.find(" run=");
      at = at == std::string::npos ? 0 : line.find(' ', at + 1) + 1;
      out.push_back(line.substr(at));
    }
    return out;
  }

 private:
  std::string path_;
};

// The lookup is case-sensitive: a known name in other capitals counts as unknown and gets the
// default.
TEST(ThemeRaster, TableLookupFallsBackToGlassDock) {
  EXPECT_EQ(themeNameFor("launcher-gold"), "launcher-gold");
  EXPECT_EQ(themeNameFor("Launcher-Gold"), "glass-dock");
  EXPECT_EQ(themeNameFor(""), "glass-dock");
}

// The header must describe the new size and not be carried over from the 2 × 2 source: 5 · 3 · 4 =
// 60 bytes, with the height negative because the rows run top to bottom.
TEST(ThemeRaster, HeaderFollowsTheSize) {
  ThemeRaster r = resizeIntegratedRaster(rasterOf(2, 2, {}), 5, 3);
  EXPECT_EQ(r.Width, 5);
  EXPECT_EQ(r.Height, 3);
  EXPECT_EQ(r.Pixels.size(), 60u);
  EXPECT_EQ(r.Info.Header.Size, 40u);
  EXPECT_EQ(r.Info.Header.Width, 5);
  EXPECT_EQ(r.Info.Header.Height, -3);
  EXPECT_EQ(r.Info.Header.Planes, 1);
  EXPECT_EQ(r.Info.Header.BitCount, 32);
  EXPECT_EQ(r.Info.Header.Compression, 0u);
  EXPECT_EQ(r.Info.Header.SizeImage, 60u);
  EXPECT_EQ(r.Info.Header.ClrUsed + r.Info.Header.ClrImportant, 0u);
}

TEST(ThemeRaster, ResamplerOnHandComputedCases) {
  struct Case {
    const char* name;
    ThemeRaster src;
    int32_t w, h;
    std::vector<Px> want;
  };
  // The expected pixels are premultiplied, although the sources hold straight alpha. In "fraction"
  // each target pixel spans 1.5 source pixels: the first takes pixel 0 and half of pixel 1, (255 +
  // 0) / 1.5 = 170, the second the other half and pixel 2, (0 + 90) / 1.5 = 60. White
  // premultiplies to its alpha, so all four channels agree.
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
  // Both resamplers face the hand-computed values, so the reference is itself checked before the
  // next test measures the fast one against it.
  for (const Case& c : cases) {
    EXPECT_EQ(pixelsOf(resampleTheme(c.src, c.w, c.h)), c.want) << c.name;
    EXPECT_EQ(pixelsOf(resampleThemeReference(c.src, c.w, c.h)), c.want) << c.name;
  }
}

// The fixed seed makes a failure repeatable. The sizes cover shrinking by uneven ratios (37 / 10,
// 13 / 3), the unchanged size, enlarging, averaging everything into one pixel, and a shrink by a
// single row and column, where nearly all target pixels straddle source pixels.
TEST(ThemeRaster, FastResamplerMatchesTheReferenceByteForByte) {
  std::mt19937 rng(7);
  ThemeRaster src = makeThemeRaster(37, 13);
  for (size_t i = 0; i < src.Pixels.size(); ++i) src.Pixels[i] = static_cast<uint8_t>(rng());
  // Alpha is byte 3 of a pixel and 40 bytes are ten pixels, so pixels 0, 10, 20 and so on become
  // transparent while keeping their random colours, which must not leak into the average.
  for (size_t i = 3; i < src.Pixels.size(); i += 40) src.Pixels[i] = 0;  // some transparent pixels
  const std::pair<int32_t, int32_t> sizes[] = {{10, 4}, {11, 3}, {37, 13}, {53, 29}, {1, 1}, {36, 12}};
  for (auto [w, h] : sizes) EXPECT_EQ(resampleTheme(src, w, h), resampleThemeReference(src, w, h)) << w << "x" << h;
}

TEST(ThemeRaster, UnpremultiplyingRoundsAndClamps) {
  // Traced by the formula: 100 at alpha 128 gives ⌊(25500 + 64) / 128⌋ = 199; 200 at alpha 100
  // gives 510 and is clamped to 255; 1 at alpha 100 gives ⌊305 / 100⌋ = 3. At alpha 0 there is
  // nothing to divide by, and the colour 9 becomes 0.
  std::vector<uint8_t> px = {100, 50, 25, 128, 9, 9, 9, 0, 200, 0, 1, 100, 255, 255, 255, 255};
  unpremultiplyPixels(px);
  EXPECT_EQ(pixelsOf(px), (std::vector<Px>{{199, 100, 50, 128}, {0, 0, 0, 0}, {255, 0, 3, 100}, {255, 255, 255, 255}}));
  // resizing keeps straight alpha: a same-size resize is a round trip up to rounding
  ThemeRaster r = resizeIntegratedRaster(rasterOf(1, 1, {{200, 100, 50, 128}}), 1, 1);
  // Blue 200 premultiplies to 100 at alpha 128 and comes back as 199, so even a resize to the same
  // size can change a translucent pixel by a step.
  EXPECT_EQ(pixelsOf(r.Pixels), (std::vector<Px>{{199, 100, 50, 128}}));
}

// The three rasters have equal contents, so the comparisons are of pointers: they show which
// raster was picked. Mode names are case-sensitive, and "earset" falls back to the base as long as
// the set has no earset raster.
TEST(ThemeRaster, ModesSelectTheirRaster) {
  ThemeSurfaceSet set;
  set.Base = std::make_shared<ThemeRaster>(rasterOf(1, 1, {}));
  set.Speaker = std::make_shared<ThemeRaster>(rasterOf(1, 1, {}));
  set.Headset = std::make_shared<ThemeRaster>(rasterOf(1, 1, {}));
  EXPECT_EQ(rasterForMode(set, "speaker"), set.Speaker);
  EXPECT_EQ(rasterForMode(set, "usb"), set.Speaker);
  EXPECT_EQ(rasterForMode(set, "headset"), set.Headset);
  EXPECT_EQ(rasterForMode(set, "earset"), set.Base);
  EXPECT_EQ(rasterForMode(set, ""), set.Base);
  EXPECT_EQ(rasterForMode(set, "Headset"), set.Base);
  set.Earset = std::make_shared<ThemeRaster>(rasterOf(1, 1, {}));
  EXPECT_EQ(rasterForMode(set, "earset"), set.Earset);
}

// Alpha 23 is the highest value that still counts as not solid, 24 the lowest that is solid.
// Window column 1 samples raster column ⌊1 · 2 / 4⌋ = 0 and column 2 samples column 1; both window
// rows fall on the single raster row.
TEST(ThemeRaster, OpacityThresholdAndSampling) {
  ThemeSurfaceSet set;
  set.Base = std::make_shared<ThemeRaster>(rasterOf(2, 1, {{0, 0, 0, 23}, {0, 0, 0, 24}}));
  set.Speaker = std::make_shared<ThemeRaster>(rasterOf(2, 1, {{0, 0, 0, 255}, {0, 0, 0, 0}}));
  set.Headset = set.Base;
  // a window of 4 × 2 samples column ⌊x · 2 / 4⌋
  EXPECT_FALSE(themeSurfaceOpaqueAtFor(&set, "", 4, 2, 1, 1));
  EXPECT_TRUE(themeSurfaceOpaqueAtFor(&set, "", 4, 2, 2, 0));
  EXPECT_TRUE(themeSurfaceOpaqueAtFor(&set, "usb", 4, 2, 0, 0));
  EXPECT_FALSE(themeSurfaceOpaqueAtFor(&set, "usb", 4, 2, 3, 1));
  // The window's own width and height are already outside: valid coordinates end at 3 and 1.
  for (auto [x, y] : {std::pair{-1, 0}, {4, 0}, {2, 2}, {2, -1}}) {
    EXPECT_FALSE(themeSurfaceOpaqueAtFor(&set, "", 4, 2, x, y)) << x << "," << y;
  }
  // A window without width contains no pixel, so the answer must come before any division by the
  // width.
  EXPECT_FALSE(themeSurfaceOpaqueAtFor(&set, "", 0, 2, 0, 0));
  EXPECT_FALSE(themeSurfaceOpaqueAtFor(nullptr, "", 4, 2, 2, 0));
}

// The memo's key is the raster object and the size, not the contents: the equal copy b is
// resampled afresh. This is why completing a surface set must leave the rasters already made in
// place.
TEST(ThemeRaster, MemoReturnsTheSameArrayUntilRasterOrSizeChange) {
  ThemeMemo memo;
  auto a = std::make_shared<const ThemeRaster>(rasterOf(2, 1, {{10, 20, 30, 255}, {1, 2, 3, 4}}));
  auto b = std::make_shared<const ThemeRaster>(*a);  // equal contents, another object
  const std::vector<uint8_t>* first = &smoothThemePixels(memo, a, 2, 1);
  EXPECT_EQ(&smoothThemePixels(memo, a, 2, 1), first);
  EXPECT_EQ(memo.computations, 1);
  EXPECT_EQ(smoothThemePixels(memo, a, 1, 1).size(), 4u);
  EXPECT_EQ(memo.computations, 2);
  smoothThemePixels(memo, b, 1, 1);
  EXPECT_EQ(memo.computations, 3);
  memo.clear();
  // bytes() reports capacity, so clear() has to give the memory back and not merely empty the
  // array. The count of computations carries on across it, from 3 to 4.
  EXPECT_EQ(memo.bytes(), 0);
  smoothThemePixels(memo, b, 1, 1);
  EXPECT_EQ(memo.computations, 4);
}

TEST(ThemeRaster, DecodingErrors) {
  Result<ThemeRaster> missing = decodeThemeRaster("assets/themes/nothing-here.png");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().is(ErrorKind::notExist));
  // an integrated name with an unknown state is not redirected
  EXPECT_FALSE(decodeThemeRaster("assets/themes/glass-dock-earset.png").ok());
  // These bytes begin with the PNG signature, so a check of the signature alone would not turn
  // them away.
  Result<ThemeRaster> junk = decodePngRaster("\x89PNG\r\n\x1a\nnot really");
  ASSERT_FALSE(junk.ok());
  EXPECT_TRUE(junk.error().text().starts_with("png decode: ")) << junk.error().text();
}

TEST(ThemeRaster, LoadingReusesAndReloadsByFamily) {
  ScopedLog log;
  std::shared_ptr<const ThemeSurfaceSet> current;
  // Each load is offered the result of the one before as the current set, as a caller would do; a
  // failure drops it.
  auto load = [&](std::string_view theme, bool earset, int32_t w, int32_t h) {
    Result<std::shared_ptr<const ThemeSurfaceSet>> r = loadThemeSurfaceSet(current, theme, earset, w, h);
    current = r.ok() ? *r : nullptr;
    return r.ok();
  };

  // plain family: file size, reused at any window size
  load("premium-light", false, 483, 131);
  // The copies of the pointer keep older sets alive, so a new set cannot land at an old one's
  // address and pass for it in the comparisons below.
  auto plain = current;
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->Theme, "premium-light");
  EXPECT_EQ(plain->Base->Width, 620);
  EXPECT_EQ(plain->Base->Height, 169);
  EXPECT_FALSE(plain->Earset);
  EXPECT_EQ(plain->Bytes, 3 * 620 * 169 * 4);
  load("premium-light", false, 341, 92);
  EXPECT_EQ(current, plain);

  // integrated family: scaled to the window, reloaded when that changes
  load("launcher-gold", false, 483, 161);
  auto gold = current;
  ASSERT_TRUE(gold);
  EXPECT_EQ(gold->Base->Width, 483);
  EXPECT_EQ(gold->Headset->Height, 161);
  load("launcher-gold", false, 483, 161);
  EXPECT_EQ(current, gold);
  load("launcher-gold", false, 620, 207);
  EXPECT_NE(current, gold);

  // earset layout: four states at 620 × 207 under the suffixed key; an
  // integrated theme keeps the set only at that very window size
  load("mecha-core", true, 620, 207);
  auto ear = current;
  ASSERT_TRUE(ear);
  EXPECT_EQ(ear->Theme, "mecha-core/earset3");
  ASSERT_TRUE(ear->Earset);
  EXPECT_EQ(ear->Earset->Width, 620);
  EXPECT_EQ(ear->Base->Height, 207);
  EXPECT_EQ(ear->Bytes, 4 * 620 * 207 * 4);
  load("mecha-core", true, 620, 207);
  EXPECT_EQ(current, ear);
  // The earset pictures stay at 620 × 207 whatever the window, so at 483 × 161 an integrated
  // theme's set does not count as fitting and is made anew.
  load("mecha-core", true, 483, 161);
  EXPECT_NE(current, ear);
  EXPECT_EQ(current->Base->Width, 620);

  // The loader does not swap an unknown name for the default theme; that is left to themeNameFor,
  // which has to be applied beforehand.
  EXPECT_FALSE(load("no-such-theme", false, 483, 161));

  std::vector<std::string> lines = log.lines();
  // One line for each set made or failed and none for a reuse: premium-light, launcher-gold twice,
  // mecha-core twice, then the failure. A seventh line would mean that a set was reloaded
  // needlessly.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_TRUE(lines[0].starts_with(
      format("theme.surface loaded theme=premium-light decoded_bytes=%d elapsed_ms=", 3 * 620 * 169 * 4)))
      << lines[0];
  EXPECT_TRUE(
      lines[1].starts_with(format("theme.surface loaded theme=launcher-gold decoded_bytes=%d ", 3 * 483 * 161 * 4)))
      << lines[1];
  EXPECT_TRUE(lines[3].starts_with("theme.surface loaded theme=mecha-core decoded_bytes=2053440 ")) << lines[3];
  EXPECT_EQ(lines[5],
            "theme.surface load_failed theme=no-such-theme state=base "
            "error=\"embedded file assets/themes/no-such-theme-base.png does not exist\"");
}

TEST(ThemeRaster, IntegratedBaseJoinsHeadsetLeftAndSpeakerRightBetweenTheButtons) {
  // gaming-deck's headset button starts left of the middle: the join moves to its edge.
  for (auto [theme, join] : {std::pair<std::string, int32_t>{"glass-dock", 310},
                             {"mecha-core", 310},
                             {"gaming-deck", 288},
                             {"launcher-gold", 310}}) {
    SCOPED_TRACE(theme);
    EXPECT_EQ(sculptedJoinColumn(theme, 620), join);
    Result<ThemeRaster> base = decodeThemeRaster("assets/themes/" + theme + "-base.png");
    Result<ThemeRaster> headset = decodeThemeRaster("assets/themes/integrated-" + theme + "-headset.png");
    Result<ThemeRaster> speaker = decodeThemeRaster("assets/themes/" + theme + "-speaker.png");
    ASSERT_TRUE(base.ok() && headset.ok() && speaker.ok());
    // Byte offsets within a row: for a join at column 310 of 620, bytes 0 to 1239 must come from
    // the headset picture and bytes 1240 to 2479 from the speaker picture.
    const size_t stride = static_cast<size_t>(base->Width) * 4, from = static_cast<size_t>(join) * 4;
    // The base must also differ from the other picture on each side in at least one row; otherwise
    // two identical pictures would satisfy the equalities wherever the join lay.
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

// The loader scales each picture's side of the base on its own and averages
// the columns across the join from a strip of both pictures: the same pixels
// as scaling the composed base picture as a whole, at every size.
TEST(ThemeRaster, LoadedBaseIsTheComposedBaseScaled) {
  for (const char* theme : {"glass-dock", "mecha-core", "gaming-deck", "launcher-gold"}) {
    Result<ThemeRaster> composed = composeSculptedTheme(theme, "base");
    ASSERT_TRUE(composed.ok());
    // Most of these sizes put the join inside a target pixel. At width 341 column 170 covers
    // source columns 309.1 to 310.9, so with the join at 310 it mixes headset and speaker pixels;
    // scaling the two sides separately without the strip would get that column wrong.
    for (auto [w, h] : {std::pair{341, 113}, {483, 161}, {558, 186}, {620, 207}, {700, 230}}) {
      SCOPED_TRACE(std::string(theme) + " " + std::to_string(w) + "x" + std::to_string(h));
      // Passing no current set forces a fresh load at each size.
      Result<std::shared_ptr<const ThemeSurfaceSet>> set = loadThemeSurfaceSet(nullptr, theme, false, w, h);
      ASSERT_TRUE(set.ok());
      const ThemeRaster whole = resizeIntegratedRaster(*composed, w, h);
      EXPECT_EQ((*set)->Base->Width, w);
      EXPECT_EQ((*set)->Base->Info.Header.SizeImage, whole.Info.Header.SizeImage);
      EXPECT_TRUE((*set)->Base->Pixels == whole.Pixels);
    }
  }
}

// A set made first for one mode's face and completed later holds the very
// pixels of a set loaded whole, for every theme, layout and first mode, at a
// size that scales and at the pictures' own size.
// The earset layout's faces come from the embedded scaled copies, which must
// be exactly what the program's scaling makes of the large pictures (a copy
// left behind by a change of either shows a face the large picture no longer
// gives): tools/gen/earset_scaled writes them afresh.
TEST(ThemeRaster, EarsetScaledCopiesAreTheLargePicturesScaled) {
  for (const ConfigOption& theme : themeOptions) {
    for (std::string_view state : {"base", "speaker", "headset", "earset"}) {
      SCOPED_TRACE(std::string(theme.key) + " " + std::string(state));
      Result<ThemeRaster> copy = decodeThemeRaster(earsetScaledPath(theme.key, state));
      Result<ThemeRaster> scaled = scaleEarsetPicture(theme.key, state);
      ASSERT_TRUE(copy.ok()) << copy.error().text() << " (run tools/gen/earset_scaled)";
      ASSERT_TRUE(scaled.ok()) << scaled.error().text();
      ASSERT_EQ(copy->Width, 620);
      ASSERT_EQ(copy->Height, 207);
      EXPECT_TRUE(copy->Pixels == scaled->Pixels) << "stale copy: run tools/gen/earset_scaled";
    }
  }
  // A loaded set holds the copy's pixels.
  Result<std::shared_ptr<const ThemeSurfaceSet>> set =
      loadFirstThemeSurfaces(nullptr, "mecha-core", true, 484, 162, "headset");
  ASSERT_TRUE(set.ok());
  ASSERT_NE((*set)->Headset, nullptr);
  EXPECT_TRUE((*set)->Headset->Pixels == decodeThemeRaster(earsetScaledPath("mecha-core", "headset"))->Pixels);
}

// A set made first for one mode's face and completed later holds the very
// pixels of a set loaded whole, for every theme, layout and first mode, at a
// size that scales and at the pictures' own size.
TEST(ThemeRaster, SetMadeForTheFirstFaceCompletesToTheWholeSet) {
  ScopedLog log;
  // The earset layout makes every theme's pictures the same way: two themes
  // stand for it.
  for (const char* theme :
       {"glass-dock", "mecha-core", "gaming-deck", "launcher-gold", "premium-light", "launcher-indigo"}) {
    for (bool earset : {false, true}) {
      if (earset && theme != std::string_view("mecha-core") && theme != std::string_view("premium-light")) continue;
      for (auto [w, h] : {std::pair{341, 114}, {620, 207}}) {
        if (earset && w != 620) continue;  // the earset layout's pictures have one size
        Result<std::shared_ptr<const ThemeSurfaceSet>> whole = loadThemeSurfaceSet(nullptr, theme, earset, w, h);
        ASSERT_TRUE(whole.ok());
        ASSERT_TRUE((*whole)->complete());
        // The whole set against the plain scaling of each decoded picture.
        if (earset || isIntegratedTheme(theme)) {
          for (const char* state : {"speaker", "headset"}) {
            // The earset layout has picture files of its own, told apart by the prefix. Under the
            // "integrated-" prefix the integrated pictures are read as plain files, which keeps
            // the expected pixels independent of the composing path.
            const std::string file = std::string("assets/themes/") + (earset ? "earset3-" : "integrated-") + theme +
                                     "-" + state + ".png";
            Result<ThemeRaster> decoded = decodeThemeRaster(file);
            ASSERT_TRUE(decoded.ok()) << file;
            EXPECT_TRUE(rasterForMode(**whole, state)->Pixels ==
                        resizeIntegratedRaster(*decoded, earset ? 620 : w, earset ? 207 : h).Pixels)
                << file;
          }
        }
        for (std::string_view mode : {"", "speaker", "headset", "earset"}) {
          if (!earset && mode == "earset") continue;  // the base face, as ""
          SCOPED_TRACE(format("%s earset=%t %dx%d mode=%q", theme, earset, w, h, mode));
          Result<std::shared_ptr<const ThemeSurfaceSet>> first = loadFirstThemeSurfaces(nullptr, theme, earset, w, h,
                                                                                        mode);
          ASSERT_TRUE(first.ok());
          // The set is reached through a const reference and still gets completed: its rasters are
          // mutable so that they can be filled in without changing the set's identity.
          const ThemeSurfaceSet& set = **first;
          ASSERT_TRUE(rasterForMode(set, mode));
          EXPECT_EQ(rasterForMode(set, mode)->Pixels, rasterForMode(**whole, mode)->Pixels);
          EXPECT_FALSE(set.complete());
          // At least one of the three must still be missing, or the first step would have done the
          // whole work and saved no time.
          EXPECT_FALSE(set.Speaker && set.Headset && set.Base);  // only what the face shows was made
          // Held across the completion to show that the face on display is not replaced by an
          // equal raster, which would cost the memo another resample.
          const std::shared_ptr<const ThemeRaster> shown = rasterForMode(set, mode);
          EXPECT_FALSE(completeThemeSurfaceSet(set));
          EXPECT_TRUE(set.complete());
          EXPECT_EQ(rasterForMode(set, mode), shown);  // made once, kept
          for (std::string_view m : {"", "speaker", "headset", "earset"}) {
            ASSERT_TRUE(rasterForMode(set, m));
            EXPECT_TRUE(rasterForMode(set, m)->Pixels == rasterForMode(**whole, m)->Pixels) << m;
          }
          // Until completion Bytes also counts what Rest keeps, so equality here shows that this
          // share has been taken off again.
          EXPECT_EQ(set.Bytes, (*whole)->Bytes);
          // A set that fits is completed where it is and kept.
          EXPECT_EQ(*loadThemeSurfaceSet(*first, theme, earset, w, h), *first);
        }
      }
    }
  }
}

// The work given to run alongside the decoding runs once, on the caller's
// thread, whether the set is made, was there, or cannot be made.
TEST(ThemeRaster, AlongsideWorkRunsOnceOnTheCallingThread) {
  ScopedLog log;
  const std::thread::id caller = std::this_thread::get_id();
  int runs = 0;
  bool elsewhere = false;
  // The flag stays set once any run happens on another thread, so the single check at the end
  // covers all three calls.
  const std::function<void()> alongside = [&] {
    ++runs;
    elsewhere = elsewhere || std::this_thread::get_id() != caller;
  };
  Result<std::shared_ptr<const ThemeSurfaceSet>> made =
      loadFirstThemeSurfaces(nullptr, "glass-dock", false, 483, 161, "", alongside);
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(runs, 1);
  // The set from the first call fits, so nothing new has to be made, yet the work must still run:
  // a caller may put things there that have to happen whatever becomes of the pictures.
  EXPECT_TRUE(loadFirstThemeSurfaces(*made, "glass-dock", false, 483, 161, "", alongside).ok());
  EXPECT_EQ(runs, 2);
  // A failed load must not skip the work either.
  EXPECT_FALSE(loadFirstThemeSurfaces(nullptr, "no-such-theme", false, 483, 161, "", alongside).ok());
  EXPECT_EQ(runs, 3);
  EXPECT_FALSE(elsewhere);
}

// The button edges scale with the picture: 341 / 620 = 0.55 turns the edge at 288 into 158.4,
// rounded down. At width 0 the column is 0, which keeps it inside the empty picture.
TEST(ThemeRaster, JoinColumnFollowsThePictureWidthAndStaysInside) {
  EXPECT_EQ(sculptedJoinColumn("glass-dock", 341), 170);   // the middle, between 156 and 187
  EXPECT_EQ(sculptedJoinColumn("gaming-deck", 341), 158);  // ⌊288 × 0.55⌋, left of the middle 170
  EXPECT_EQ(sculptedJoinColumn("gaming-deck", 0), 0);
}

}  // namespace
}  // namespace tonvari::switcher
