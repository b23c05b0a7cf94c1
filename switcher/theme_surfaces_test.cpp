#include "switcher/theme_surfaces.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>

#include "config/config.h"
#include "core/diagnostic_log.h"
#include "support/format.h"
#include "switcher/geometry.h"
#include "switcher/theme_decode.h"
#include "switcher/theme_resample.h"
#include "switcher/theme_test_rasters.h"

namespace tonvari::switcher {
namespace {

using testing::rasterOf;

// Points the diagnostic log at a fresh file for one test.
class ScopedLog {
 public:
  ScopedLog() {
    std::random_device rd;
    path_ = (std::filesystem::temp_directory_path() / ("tonvari-theme-" + std::to_string(rd()) + ".log")).string();
    core::setDiagnosticLogPathForTesting(path_);
  }
  ~ScopedLog() {
    core::setDiagnosticLogPathForTesting("");
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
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

TEST(ThemeSurfaces, TableLookupFallsBackToGlassDock) {
  EXPECT_EQ(themeNameFor("launcher-gold"), "launcher-gold");
  EXPECT_EQ(themeNameFor("Launcher-Gold"), "glass-dock");
  EXPECT_EQ(themeNameFor(""), "glass-dock");
}

TEST(ThemeSurfaces, ModesSelectTheirRaster) {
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

TEST(ThemeSurfaces, OpacityThresholdAndSampling) {
  ThemeSurfaceSet set;
  set.Base = std::make_shared<ThemeRaster>(rasterOf(2, 1, {{0, 0, 0, 23}, {0, 0, 0, 24}}));
  set.Speaker = std::make_shared<ThemeRaster>(rasterOf(2, 1, {{0, 0, 0, 255}, {0, 0, 0, 0}}));
  set.Headset = set.Base;
  // a window of 4 × 2 samples column ⌊x · 2 / 4⌋
  EXPECT_FALSE(themeSurfaceOpaqueAtFor(&set, "", 4, 2, 1, 1));
  EXPECT_TRUE(themeSurfaceOpaqueAtFor(&set, "", 4, 2, 2, 0));
  EXPECT_TRUE(themeSurfaceOpaqueAtFor(&set, "usb", 4, 2, 0, 0));
  EXPECT_FALSE(themeSurfaceOpaqueAtFor(&set, "usb", 4, 2, 3, 1));
  for (auto [x, y] : {std::pair{-1, 0}, {4, 0}, {2, 2}, {2, -1}}) {
    EXPECT_FALSE(themeSurfaceOpaqueAtFor(&set, "", 4, 2, x, y)) << x << "," << y;
  }
  EXPECT_FALSE(themeSurfaceOpaqueAtFor(&set, "", 0, 2, 0, 0));
  EXPECT_FALSE(themeSurfaceOpaqueAtFor(nullptr, "", 4, 2, 2, 0));
}

TEST(ThemeSurfaces, LoadingReusesAndReloadsByFamily) {
  ScopedLog log;
  std::shared_ptr<ThemeSurfaceSet> current;
  auto load = [&](std::string_view theme, bool earset, int32_t w, int32_t h) {
    Result<std::shared_ptr<ThemeSurfaceSet>> r = loadThemeSurfaceSet(current, theme, earset, w, h);
    current = r.ok() ? *r : nullptr;
    return r.ok();
  };

  // plain family: file size, reused at any window size
  load("premium-light", false, 483, 131);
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
  load("mecha-core", true, 483, 161);
  EXPECT_NE(current, ear);
  EXPECT_EQ(current->Base->Width, 620);

  EXPECT_FALSE(load("no-such-theme", false, 483, 161));

  std::vector<std::string> lines = log.lines();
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

// The loader scales each picture's side of the base on its own and averages
// the columns across the join from a strip of both pictures: the same pixels
// as scaling the composed base picture as a whole, at every size.
TEST(ThemeSurfaces, LoadedBaseIsTheComposedBaseScaled) {
  for (const char* theme : {"glass-dock", "mecha-core", "gaming-deck", "launcher-gold"}) {
    Result<ThemeRaster> composed = composeSculptedTheme(theme, "base");
    ASSERT_TRUE(composed.ok());
    for (auto [w, h] : {std::pair{341, 113}, {483, 161}, {558, 186}, {620, 207}, {700, 230}}) {
      SCOPED_TRACE(std::string(theme) + " " + std::to_string(w) + "x" + std::to_string(h));
      Result<std::shared_ptr<ThemeSurfaceSet>> set = loadThemeSurfaceSet(nullptr, theme, false, w, h);
      ASSERT_TRUE(set.ok());
      const ThemeRaster whole = resizeIntegratedRaster(*composed, w, h);
      EXPECT_EQ((*set)->Base->Width, w);
      EXPECT_EQ((*set)->Base->Info.Header.SizeImage, whole.Info.Header.SizeImage);
      EXPECT_TRUE((*set)->Base->Pixels == whole.Pixels);
    }
  }
}

// The earset layout's faces come from the embedded scaled copies, which must
// be exactly what the program's scaling makes of the large pictures (a copy
// left behind by a change of either shows a face the large picture no longer
// gives): tools/gen/earset_scaled writes them afresh.
TEST(ThemeSurfaces, EarsetScaledCopiesAreTheLargePicturesScaled) {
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
  Result<std::shared_ptr<ThemeSurfaceSet>> set = loadFirstThemeSurfaces(nullptr, "mecha-core", true, 484, 162,
                                                                        "headset");
  ASSERT_TRUE(set.ok());
  ASSERT_NE((*set)->Headset, nullptr);
  EXPECT_TRUE((*set)->Headset->Pixels == decodeThemeRaster(earsetScaledPath("mecha-core", "headset"))->Pixels);
}

// A set made first for one mode's face and completed later holds the very
// pixels of a set loaded whole, for every theme, layout and first mode, at a
// size that scales and at the pictures' own size.
TEST(ThemeSurfaces, SetMadeForTheFirstFaceCompletesToTheWholeSet) {
  ScopedLog log;
  // The earset layout makes every theme's pictures the same way: two themes
  // stand for it.
  for (const char* theme :
       {"glass-dock", "mecha-core", "gaming-deck", "launcher-gold", "premium-light", "launcher-indigo"}) {
    for (bool earset : {false, true}) {
      if (earset && theme != std::string_view("mecha-core") && theme != std::string_view("premium-light")) continue;
      for (auto [w, h] : {std::pair{341, 114}, {620, 207}}) {
        if (earset && w != 620) continue;  // the earset layout's pictures have one size
        Result<std::shared_ptr<ThemeSurfaceSet>> whole = loadThemeSurfaceSet(nullptr, theme, earset, w, h);
        ASSERT_TRUE(whole.ok());
        ASSERT_TRUE((*whole)->complete());
        // The whole set against the plain scaling of each decoded picture.
        if (earset || isIntegratedTheme(theme)) {
          for (const char* state : {"speaker", "headset"}) {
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
          Result<std::shared_ptr<ThemeSurfaceSet>> first = loadFirstThemeSurfaces(nullptr, theme, earset, w, h, mode);
          ASSERT_TRUE(first.ok());
          ThemeSurfaceSet& set = **first;
          ASSERT_TRUE(rasterForMode(set, mode));
          EXPECT_EQ(rasterForMode(set, mode)->Pixels, rasterForMode(**whole, mode)->Pixels);
          EXPECT_FALSE(set.complete());
          EXPECT_FALSE(set.Speaker && set.Headset && set.Base);  // only what the face shows was made
          const std::shared_ptr<const ThemeRaster> shown = rasterForMode(set, mode);
          EXPECT_FALSE(completeThemeSurfaceSet(set));
          EXPECT_TRUE(set.complete());
          EXPECT_EQ(rasterForMode(set, mode), shown);  // made once, kept
          for (std::string_view m : {"", "speaker", "headset", "earset"}) {
            ASSERT_TRUE(rasterForMode(set, m));
            EXPECT_TRUE(rasterForMode(set, m)->Pixels == rasterForMode(**whole, m)->Pixels) << m;
          }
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
TEST(ThemeSurfaces, AlongsideWorkRunsOnceOnTheCallingThread) {
  ScopedLog log;
  const std::thread::id caller = std::this_thread::get_id();
  int runs = 0;
  bool elsewhere = false;
  const std::function<void()> alongside = [&] {
    ++runs;
    elsewhere = elsewhere || std::this_thread::get_id() != caller;
  };
  Result<std::shared_ptr<ThemeSurfaceSet>> made = loadFirstThemeSurfaces(nullptr, "glass-dock", false, 483, 161, "",
                                                                         alongside);
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(loadFirstThemeSurfaces(*made, "glass-dock", false, 483, 161, "", alongside).ok());
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(loadFirstThemeSurfaces(nullptr, "no-such-theme", false, 483, 161, "", alongside).ok());
  EXPECT_EQ(runs, 3);
  EXPECT_FALSE(elsewhere);
}

}  // namespace
}  // namespace tonvari::switcher
