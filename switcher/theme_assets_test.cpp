// The embedded pictures against the switcher's own geometry: every file at
// its size, every control solid in every state and size, the lit control
// visibly lit, the corners outside the face letting clicks through.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "config/config.h"
#include "switcher/embedded_assets.h"
#include "switcher/geometry.h"
#include "switcher/theme_decode.h"
#include "switcher/theme_surfaces.h"

namespace tonvari::switcher {
namespace {

const char* const kIntegrated[] = {"glass-dock", "mecha-core", "gaming-deck", "launcher-gold"};

Result<ThemeRaster> decodeFile(const std::string& path) {
  Result<std::string_view> bytes = embeddedAsset(path);
  if (!bytes.ok()) return bytes.error();
  return decodePngRaster(*bytes);
}

TEST(ThemeAssets, EveryFileIsEmbeddedAtItsSize) {
  std::vector<std::string> expected;
  for (const char* t : kIntegrated) {
    for (const char* s : {"speaker", "headset"}) {
      std::string path = std::string("assets/themes/integrated-") + t + "-" + s + ".png";
      expected.push_back(path);
      Result<ThemeRaster> r = decodeFile(path);
      ASSERT_TRUE(r.ok()) << path << ": " << r.error().text();
      EXPECT_EQ(r->Width, 620) << path;
      EXPECT_EQ(r->Height, 207) << path;
    }
  }
  for (auto [theme, height] : {std::pair{"premium-light", 169}, {"launcher-indigo", 130}}) {
    for (const char* s : {"base", "speaker", "headset"}) {
      std::string path = std::string("assets/themes/") + theme + "-" + s + ".png";
      expected.push_back(path);
      Result<ThemeRaster> r = decodeFile(path);
      ASSERT_TRUE(r.ok()) << path << ": " << r.error().text();
      EXPECT_EQ(r->Width, 620) << path;
      EXPECT_EQ(r->Height, height) << path;
    }
  }
  for (const ConfigOption& o : themeOptions) {
    for (const char* s : {"base", "speaker", "headset", "earset"}) {
      std::string path = "assets/themes/earset3-" + std::string(o.key) + "-" + s + ".png";
      expected.push_back(path);
      Result<ThemeRaster> r = decodeFile(path);
      ASSERT_TRUE(r.ok()) << path << ": " << r.error().text();
      EXPECT_GE(r->Width, 2169) << path;
      EXPECT_LE(r->Width, 2172) << path;
      EXPECT_GE(r->Height, 724) << path;
      EXPECT_LE(r->Height, 725) << path;
      // And its scaled copy, of the size the faces are made from.
      path = earsetScaledPath(o.key, s);
      expected.push_back(path);
      r = decodeFile(path);
      ASSERT_TRUE(r.ok()) << path << ": " << r.error().text();
      EXPECT_EQ(r->Width, 620) << path;
      EXPECT_EQ(r->Height, 207) << path;
    }
  }
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> embedded;
  for (std::string_view p : embeddedAssetPaths()) embedded.emplace_back(p);
  EXPECT_EQ(embedded, expected);
}

struct StateCase {
  const char* mode;
  std::shared_ptr<const ThemeRaster> ThemeSurfaceSet::*field;
  int lit;  // the control this state lights, 0 for none
};
const StateCase kStates[] = {
    {"", &ThemeSurfaceSet::Base, 0},
    {"speaker", &ThemeSurfaceSet::Speaker, kSpeakerControl},
    {"headset", &ThemeSurfaceSet::Headset, kHeadsetControl},
    {"earset", &ThemeSurfaceSet::Earset, kEarsetControl},
};

// Mean absolute colour difference of two same-size rasters over a rectangle.
double meanDifference(const ThemeRaster& a, const ThemeRaster& b, Rect r) {
  int64_t sum = 0, n = 0;
  for (int32_t y = r.y; y < r.y + r.height; ++y) {
    for (int32_t x = r.x; x < r.x + r.width; ++x) {
      const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(a.Width) + static_cast<size_t>(x)) * 4;
      for (size_t c = 0; c < 3; ++c) sum += std::abs(int{a.Pixels[i + c]} - int{b.Pixels[i + c]});
      n += 3;
    }
  }
  return n == 0 ? 0 : static_cast<double>(sum) / static_cast<double>(n);
}

TEST(ThemeAssets, FacesMatchTheGeometryInEveryThemeLayoutStateAndSize) {
  for (const ConfigOption& theme : themeOptions) {
    for (bool earset : {false, true}) {
      for (const ConfigOption& size : sizeOptions) {
        const FaceLayout face{std::string(theme.key), scaleForSize(size.key), earset, false};
        SCOPED_TRACE(std::string(theme.key) + (earset ? " earset " : " ") + std::string(size.key));
        const Size win = switcherDimensionsFor(face);
        Result<std::shared_ptr<ThemeSurfaceSet>> loaded = loadThemeSurfaceSet(nullptr, theme.key, earset, win.width,
                                                                              win.height);
        ASSERT_TRUE(loaded.ok()) << loaded.error().text();
        std::shared_ptr<ThemeSurfaceSet> set = *loaded;
        std::vector<int> ids = {kSpeakerControl, kHeadsetControl, kLockControl, kSettingsControl, kCloseControl};
        if (earset) ids.push_back(kEarsetControl);
        for (const StateCase& st : kStates) {
          if (!earset && st.lit == kEarsetControl) continue;
          ASSERT_TRUE((*set).*(st.field)) << st.mode;
          for (int id : ids) {
            const Rect r = switcherControlBoundsFor(face, id);
            ASSERT_GT(r.width, 0);
            int64_t holes = 0;
            for (int32_t y = r.y; y <= r.y + r.height; ++y) {
              for (int32_t x = r.x; x <= r.x + r.width; ++x) {
                holes += !themeSurfaceOpaqueAtFor(set.get(), st.mode, win.width, win.height, x, y);
              }
            }
            EXPECT_EQ(holes, 0) << "state " << st.mode << " control " << id;
          }
          for (auto [x, y] :
               {std::pair{0, 0}, {win.width - 1, 0}, {0, win.height - 1}, {win.width - 1, win.height - 1}}) {
            EXPECT_FALSE(themeSurfaceOpaqueAtFor(set.get(), st.mode, win.width, win.height, x, y))
                << "state " << st.mode << " corner " << x << "," << y;
          }
          // The lit button is visibly different from the base picture; the
          // rasters of a set share one size, so compare them directly.
          if (st.lit != 0) {
            const ThemeRaster& lit = *((*set).*(st.field));
            const ThemeRaster& base = *set->Base;
            // integrated rasters have the window's size, the others 620 wide
            FaceLayout atRaster = face;
            if (earset || !isIntegratedTheme(theme.key)) atRaster.scale = 1.0;
            const Rect r = switcherControlBoundsFor(atRaster, st.lit);
            EXPECT_GT(meanDifference(lit, base, r), 25.0) << "state " << st.mode;
          }
        }
      }
    }
  }
}

// Squared distance from a pixel to a rectangle (0 inside it).
int64_t distanceSquared(Rect r, int32_t x, int32_t y) {
  const int64_t dx = std::max({r.x - x, 0, x - (r.x + r.width - 1)});
  const int64_t dy = std::max({r.y - y, 0, y - (r.y + r.height - 1)});
  return dx * dx + dy * dy;
}

// The lighting of a mode button is every pixel where the speaker and headset
// pictures differ, outside the status band (whose text differs too); it
// belongs to the nearer button. The composed base must show each button's
// unlit side: near the speaker button the headset picture's pixels, near the
// headset button the speaker picture's, at file size and at every window size.
TEST(ThemeAssets, ComposedBaseShowsNoLitPixelOfEitherButton) {
  for (const char* theme : kIntegrated) {
    for (double scale : {1.0, 0.55, 0.78, 0.9}) {
      SCOPED_TRACE(std::string(theme) + " scale " + std::to_string(scale));
      std::shared_ptr<const ThemeRaster> base, speaker, headset;
      FaceLayout face{theme, scale, false, false};
      if (scale == 1.0) {  // the composed file-size picture itself
        Result<ThemeRaster> b = decodeThemeRaster(std::string("assets/themes/") + theme + "-base.png");
        Result<ThemeRaster> s = decodeThemeRaster(std::string("assets/themes/") + theme + "-speaker.png");
        Result<ThemeRaster> h = decodeThemeRaster(std::string("assets/themes/") + theme + "-headset.png");
        ASSERT_TRUE(b.ok() && s.ok() && h.ok());
        base = std::make_shared<ThemeRaster>(std::move(*b));
        speaker = std::make_shared<ThemeRaster>(std::move(*s));
        headset = std::make_shared<ThemeRaster>(std::move(*h));
      } else {
        const Size win = switcherDimensionsFor(face);
        Result<std::shared_ptr<ThemeSurfaceSet>> set = loadThemeSurfaceSet(nullptr, theme, false, win.width,
                                                                           win.height);
        ASSERT_TRUE(set.ok());
        base = (*set)->Base;
        speaker = (*set)->Speaker;
        headset = (*set)->Headset;
      }
      const Rect speakerRect = switcherControlBoundsFor(face, kSpeakerControl);
      const Rect headsetRect = switcherControlBoundsFor(face, kHeadsetControl);
      const Edges band = statusBand(theme, scale);
      int64_t lit = 0, wrong = 0;
      for (int32_t y = 0; y < base->Height; ++y) {
        for (int32_t x = 0; x < base->Width; ++x) {
          // the band and the pixel around it that resampling mixes in
          if (x >= band.left - 1 && x <= band.right && y >= band.top - 1 && y <= band.bottom) continue;
          const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(base->Width) + static_cast<size_t>(x)) * 4;
          auto pixel = [i](const ThemeRaster& r) { return std::vector<uint8_t>(&r.Pixels[i], &r.Pixels[i] + 4); };
          if (pixel(*speaker) == pixel(*headset)) continue;
          ++lit;
          const int64_t ds = distanceSquared(speakerRect, x, y), dh = distanceSquared(headsetRect, x, y);
          if (ds == dh) continue;
          const ThemeRaster& unlit = ds < dh ? *headset : *speaker;
          if (pixel(*base) != pixel(unlit)) ++wrong;
        }
      }
      EXPECT_GT(lit, 1000);  // both buttons do light up
      EXPECT_EQ(wrong, 0);
    }
  }
}

}  // namespace
}  // namespace tonvari::switcher
